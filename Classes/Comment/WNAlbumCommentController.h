#pragma once
#include <memory>

#include "Classes/Comment/WNCommentViewDelegate.h"
#include "platform/ui/ViewController.h"

class News;
class WNAlbumCommentController;
class WNCommentReplyTool;
class WNCommentViewController;

// What the album comment panel tells the album browser; both optional.
class WNAlbumCommentControllerDelegate {
public:
    virtual ~WNAlbumCommentControllerDelegate() = default;
    virtual void commentPageDidFinishRefresh(WNAlbumCommentController& panel) {}
    virtual void commentPageCommentCountDidChange(WNAlbumCommentController& panel, long count) {}
};

// The comment panel of the full-screen album browser: the album's comment
// list with its header, and the entry bar under it, on white.
class WNAlbumCommentController : public ui::ViewController, public WNCommentViewDelegate {
public:
    static constexpr double kSideInset = 20;
    static constexpr double kBarHeight = 48;

    void setNewsInfo(std::shared_ptr<News> album);
    const std::shared_ptr<News>& newsInfo() const { return newsInfo_; }
    void setDelegate(std::weak_ptr<WNAlbumCommentControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    void refreshComment();

    const std::shared_ptr<WNCommentViewController>& commentVC();
    const std::shared_ptr<WNCommentReplyTool>& inputTool();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void commentViewFinishLoad(double height) override;
    void commentViewCommentCountDidChange(long count) override;

private:
    std::shared_ptr<News> newsInfo_;
    std::weak_ptr<WNAlbumCommentControllerDelegate> delegate_;
    std::shared_ptr<WNCommentViewController> commentVC_;
    std::shared_ptr<WNCommentReplyTool> inputTool_;
};
