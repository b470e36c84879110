#pragma once
#include <memory>

#include "Classes/News/WNNewsDetailBaseController.h"
#include "Classes/News/WNNewsDetailDescView.h"
#include "Classes/News/WNNewsDetailTitleView.h"
#include "Classes/News/WNNewsDetailViewDelegate.h"
#include "platform/ui/TableView.h"

// The right-hand pane of a news menu page: the title block of the chosen
// article, then in one scroll view its body, the related strip and the
// comment list, and the comment entry bar once asked for. A video news is
// handed to the menu page's player; the inline videos of a rich body play
// in the pane's own player, each resuming where it was left while the same
// article stays chosen.
class WNNewsContentController : public WNNewsDetailBaseController,
                                public WNNewsDetailTitleViewDelegate,
                                public WNNewsDetailDescViewDelegate {
public:
    static constexpr const char* kRelatedNewsTitle = "新闻";

    WNNewsContentController();

    // The chosen article (null empties the pane).
    void setNews(const std::shared_ptr<News>& news);
    ui::IndexPath indexPath;
    std::weak_ptr<WNNewsDetailViewDelegate> delegate;

    const std::shared_ptr<WNNewsDetailTitleView>& titleView() const { return titleView_; }
    double paneWidth() const;
    double commentViewWidth() const { return commentViewWidth_; }
    bool isShowing() const { return isAppear_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void commentBtnDidClick() override;
    void changeFontBtnDidClick() override;
    void shareBtnDidClick() override;
    void commentViewCommentCountDidChange(long count) override;
    void newsCollectionViewDidSelectedNews(const std::shared_ptr<News>& news) override;
    void mediaPlayerViewControllerAddtionView() override;
    void mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController& player,
                                                          bool fullScreen) override;
    void mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController& player,
                                                                  bool play) override;
    void mediaPlayerViewControllerDidClickOnShareButton(QMMediaPlayerViewController& player,
                                                        const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void continueToPlay();
    void toPlayWithQMMediaPlayerItem();

protected:
    void configurePlayer(QMMediaPlayerViewController& player) override;
    void detailDidArrive() override;
    void relayoutContent() override;

private:
    void refreshView();
    void refreshContentView();
    void removeViews();
    void updateDefaultContraints();

    std::shared_ptr<WNNewsDetailTitleView> titleView_;
    bool isAppear_ = false;
};
