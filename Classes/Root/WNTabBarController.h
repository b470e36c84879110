#pragma once
#include <memory>

#include "platform/ui/TabBarController.h"

namespace ui {
class Button;
class View;
}  // namespace ui

// The window's root: a tab controller whose bar is a vertical strip on the
// left edge with the logo and six tab buttons (live, news, albums, data,
// topics, mine), each tab a navigation controller without bar around its
// root page. While isAnimate is set, taps on the tab buttons are ignored.
class WNTabBarController : public ui::TabBarController {
public:
    static constexpr int kTabCount = 6;

    bool isAnimate() const { return isAnimate_; }
    void setIsAnimate(bool animate) { isAnimate_ = animate; }
    std::shared_ptr<ui::View> leftTabBarView() const { return leftTabBarView_.lock(); }

    void viewDidLoad() override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    void tabbarItemClicked(ui::Button& button);

private:
    bool isAnimate_ = false;
    std::weak_ptr<ui::View> leftTabBarView_;
};
