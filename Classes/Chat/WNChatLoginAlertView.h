#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

// Covers the chat room below its title bar while nobody is logged in: "请登录
// 后进入聊天室" over a dimmed backdrop, and a "登录" button whose action the
// owner adds.
class WNChatLoginAlertView : public ui::View {
public:
    explicit WNChatLoginAlertView(const ui::Rect& frame = {});

    const std::shared_ptr<ui::Button>& loginButton() const { return loginButton_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNChatLoginAlertView"; }

private:
    std::shared_ptr<ui::Button> loginButton_;
    std::shared_ptr<ui::Label> titleLabel_;
};
