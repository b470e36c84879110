#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Label;
}
class WNCommentViewController;

// The comment entry bar under a comment list: a rounded box reading
// "  我来评论......"; a tap starts a new comment on the list's subject. The
// full-screen form leaves 159.5 / 1024 of the width on each side of the
// box, the other 10 / 1024. Its owner sets its height.
class WNCommentReplyTool : public ui::View {
public:
    static constexpr const char* kPrompt = "  我来评论......";

    explicit WNCommentReplyTool(bool fullScreen);
    static std::shared_ptr<WNCommentReplyTool> commentReplyToolWithCommentVC(
        const std::shared_ptr<WNCommentViewController>& commentVC, bool fullScreen);

    std::weak_ptr<WNCommentViewController> commentVC;
    void setCommentVC(std::weak_ptr<WNCommentViewController> list) { commentVC = std::move(list); }
    double leftMatgin() const { return leftMatgin_; }
    const std::shared_ptr<ui::Label>& label() const { return label_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }
    void labelTouchUpInside();
    void layoutSubviews() override;
    // Pins a pushed page's column from columnTop down to its entry bar, the
    // bar along the page's bottom; with no bar, or a hidden one, the column
    // reaches the bottom itself.
    static void pinColumnAboveBar(const std::shared_ptr<ui::View>& page, const std::shared_ptr<ui::View>& column,
                                  const std::shared_ptr<WNCommentReplyTool>& bar, double columnTop);
    std::string className() const override { return "WNCommentReplyTool"; }

private:
    double leftMatgin_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::View> lineView_;
};
