#pragma once
#include <memory>
#include <string>

#include "Classes/Album/WNAlbumDisplayerController.h"
#include "Classes/Base/WNBaseViewController.h"
#include "Classes/Comment/WNCommentViewDelegate.h"
#include "Classes/Helpers/Detail/WNTitleMoreView.h"
#include "Classes/Helpers/Detail/WNTitleToolView.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollViewDelegate.h"
#include "NetworkService/API/RequestCallBackDelegate.h"

namespace ui {
class Label;
}
class News;
class WNCommentReplyTool;
class WNCommentViewController;
class WNNewsAPI;
class WNPasteLabel;
class WNRefreshScrollView;

class WNAlbumDetailDelegate {
public:
    virtual ~WNAlbumDetailDelegate() = default;
    virtual void shareActionWithAlbum(const std::shared_ptr<News>& album) = 0;
};

// The right-hand pane of the Albums tab: the chosen album's title and date,
// the title tool bar (comments, more), and one scrolling column with the
// embedded album browser, the caption of the image on show and the album's
// comments; the comment entry bar comes up once the user asks to comment.
// A white mask covers the pane while an album loads.
class WNAlbumDetailViewController : public WNBaseViewController,
                                    public WNRefreshScrollViewDelegate,
                                    public WNCommentViewDelegate,
                                    public WNTitleToolViewDelegate,
                                    public WNTitleMoreViewDelegate,
                                    public WNAlbumDisplayerControllerDelegate,
                                    public RequestCallBackDelegate {
public:
    static constexpr double kColumnWidth = 575;    // of 1024
    static constexpr double kImageHeight = 323;    // of 768
    static constexpr double kEntryBarHeight = 50;  // of 768
    static constexpr double kSmallFont = 14;
    static constexpr double kLargeFont = 17;

    WNAlbumDetailViewController();
    ~WNAlbumDetailViewController() override;

    std::weak_ptr<ui::ViewController> rootController;
    long imagesCount = 0;
    // Not owned: the tab page owns the pane.
    WNAlbumDetailDelegate* delegate = nullptr;

    // Loads the album of this id (its newsId as text).
    void setAlbumId(const std::string& albumId);
    const std::string& albumId() const { return albumId_; }
    void setAlbum(std::shared_ptr<News> album);
    const std::shared_ptr<News>& album() const { return album_; }
    // Forgets the comment subject and hides the entry bar.
    void refreshComment();
    // The transition's end hands the browser back after full screen.
    void restoreOriginalLayout();
    void refreshDetailFont();

    const std::shared_ptr<WNAlbumDisplayerController>& displayerVC();
    const std::shared_ptr<WNNewsAPI>& albumDetailAPI();
    const std::shared_ptr<WNCommentViewController>& commentVC();
    const std::shared_ptr<WNRefreshScrollView>& detailScrollView() const { return detailScrollView_; }
    const std::shared_ptr<WNPasteLabel>& detailContent() const { return detailContent_; }
    const std::shared_ptr<WNCommentReplyTool>& replyView() const { return replyView_; }
    const std::shared_ptr<WNTitleToolView>& toolView() const { return toolView_; }
    std::shared_ptr<WNTitleMoreView> moreView() const { return moreView_.lock(); }
    const std::shared_ptr<ui::View>& maskView() const { return maskView_; }
    const std::shared_ptr<ui::Label>& headerTitleLabel() const { return headerTitleLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void networkChanged(long status) override;

    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;
    void displayerDidChangeContentText(const std::string& text) override;
    void displayerDidFinishRefreshComment(WNAlbumDisplayerController& displayer) override;
    void commentViewFinishLoad(double height) override;
    void commentViewCommentCountDidChange(long count) override;
    bool startFooterRefreshToDo(WNRefreshScrollView& scrollView) override;
    void titleToolCommentAction() override;
    void titleToolMoreAction(WNTitleToolView& toolView) override;
    void titleMoreViewShareBtnClick() override;
    void titleMoreViewCollectBtnClick(bool collected) override;

private:
    std::shared_ptr<WNAlbumDetailViewController> self();
    void updateLayoutNow();
    void layoutColumn();
    void albumDidArrive();

    std::string albumId_;
    std::shared_ptr<News> album_;
    std::shared_ptr<WNAlbumDisplayerController> displayerVC_;
    std::shared_ptr<WNNewsAPI> albumDetailAPI_;
    std::shared_ptr<WNCommentViewController> commentVC_;
    std::shared_ptr<WNRefreshScrollView> detailScrollView_;
    std::shared_ptr<WNPasteLabel> detailContent_;
    std::shared_ptr<WNCommentReplyTool> replyView_;
    std::shared_ptr<WNTitleToolView> toolView_;
    std::weak_ptr<WNTitleMoreView> moreView_;
    std::shared_ptr<ui::View> maskView_;
    std::shared_ptr<ui::Label> headerTitleLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
};
