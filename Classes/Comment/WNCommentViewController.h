#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Classes/Comment/WNCommentViewDelegate.h"
#include "platform/ui/ViewController.h"

namespace ui { class View; }

// The comments of one subject (a news item, a topic, an album, a match),
// embedded by its page as a child controller. The page sets it up in this
// order: the constructor, refreshType/showType where wanted, sourceId,
// programmId, sourceTitle, delegate, showTipView; then adds it as a child.
//
// For now it reserves its place on the page and reports its height; the
// list itself comes with the comment feature.
class WNCommentViewController : public ui::ViewController {
public:
    WNCommentViewController(double contentWidth, bool showHeader);

    void setRefreshType(long type) { refreshType_ = type; }
    void setShowType(long type) { showType_ = type; }
    void setSourceId(const std::string& sourceId) { sourceId_ = sourceId; }
    void setProgrammId(const std::string& programmId) { programmId_ = programmId; }
    void setSourceTitle(const std::string& sourceTitle) { sourceTitle_ = sourceTitle; }
    void setDelegate(std::weak_ptr<WNCommentViewDelegate> delegate) { delegate_ = std::move(delegate); }
    void setShowTipView(std::weak_ptr<ui::View> view) { showTipView_ = std::move(view); }

    // Forgets the current subject's comments and loads again.
    void refreshComment();
    // Starts a new comment on the subject (the entry bar's tap).
    void commendTopic();
    // Load-more asked for by the embedding page's own footer; done runs when
    // the load is over.
    void startFootRefreshToDoWithBlock(std::function<void()> done);
    // The header's top line, which a page hides where it draws its own.
    std::shared_ptr<ui::View> topLine() const { return topLine_; }

    double height() const { return height_; }
    long commentCount() const { return commentCount_; }
    double width() const { return width_; }
    bool showHeader() const { return showHeader_; }
    long refreshType() const { return refreshType_; }
    long showType() const { return showType_; }
    const std::string& sourceId() const { return sourceId_; }
    const std::string& programmId() const { return programmId_; }
    const std::string& sourceTitle() const { return sourceTitle_; }

    void viewDidLoad() override;

private:
    void reportLoaded();

    double width_;
    bool showHeader_;
    double height_;
    long commentCount_ = 0;
    long refreshType_ = 0;
    long showType_ = 0;
    std::string sourceId_;
    std::string programmId_;
    std::string sourceTitle_;
    std::weak_ptr<WNCommentViewDelegate> delegate_;
    std::weak_ptr<ui::View> showTipView_;
    std::shared_ptr<ui::View> topLine_;
};
