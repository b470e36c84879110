#pragma once
#include <memory>

#include "platform/ui/Button.h"

namespace ui {
class Label;
}

// A button with a small round badge on its picture's top-right corner that
// shows the comment count; no badge for 0.
class WNCommentButton : public ui::Button {
public:
    explicit WNCommentButton(ui::ButtonType type = ui::ButtonType::Custom);
    static std::shared_ptr<WNCommentButton> buttonWithType(ui::ButtonType type);

    void setCommentCount(long count);
    long commentCount() const { return commentCount_; }
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNCommentButton"; }

private:
    long commentCount_ = 0;
    std::shared_ptr<ui::Label> countLabel_;
};
