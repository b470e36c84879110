#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui { class Label; }
class WNCommentViewController;

// The comment entry bar under a comment list: a rounded box reading
// "  我来评论......"; a tap starts a new comment on the list's subject.
class WNCommentReplyTool : public ui::View {
public:
    explicit WNCommentReplyTool(bool fullScreen);
    static std::shared_ptr<WNCommentReplyTool> commentReplyToolWithCommentVC(
        const std::shared_ptr<WNCommentViewController>& commentVC, bool fullScreen);

    std::weak_ptr<WNCommentViewController> commentVC;
    double leftMatgin() const { return leftMatgin_; }
    const std::shared_ptr<ui::Label>& label() const { return label_; }
    void labelTouchUpInside();
    std::string className() const override { return "WNCommentReplyTool"; }

private:
    double leftMatgin_;
    std::shared_ptr<ui::Label> label_;
};
