#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/WNBaseViewController.h"

namespace ui {
class Button;
class Label;
class LayoutConstraint;
class View;
}  // namespace ui
class WNCommentButton;
class WNNaviButton;

// Posted (object nil, no user information) after each change of the detail text size.
constexpr const char* kFontChangeNotification = "FontChangeNotification";
// User-defaults key of the detail text size: "large" or "small"; none means small.
constexpr const char* kDetailTextFontKey = "detailTextFont";

// A page pushed inside a tab, with the application's own dark navigation bar:
// a back button, a centred title and, for detail pages, four tool buttons
// (comment, share, favourite, text size). Subclasses build the bar from their
// own set-up with loadBackButton (and loadDetailButtons).
class WNViewController : public WNBaseViewController {
public:
    static constexpr double kBarHeight = 64;
    static constexpr const char* kBarColor = "#222e36";
    static constexpr const char* kTitleColor = "#f7f7f7";
    static constexpr double kTitleFontSize = 15;

    void viewWillAppear(bool animated) override;

    void loadBackButton();
    // Needs loadBackButton first.
    void loadDetailButtons();
    // Shows the text and sizes the title to it (capped by the tool buttons).
    void changeTitle(const std::string& title);
    void interactivePopGestureEnabled(bool enabled);

    virtual void backBtnAction();
    // Toggles the detail text size, stores it and announces it.
    virtual void fontBtnClick(ui::Button& button);
    virtual void commentBtnClick(ui::Button& button) {}
    virtual void shareBtnClick(ui::Button& button) {}
    virtual void favouriteBtnClick(ui::Button& button) {}
    static std::optional<std::string> readDetailFont();
    // Flips the size button, stores the size it now shows and announces it.
    static void toggleDetailFont(ui::Button& button);

    // The bar's views belong to the page's view tree.
    std::weak_ptr<ui::View> naviBar;
    std::weak_ptr<WNNaviButton> backButton;
    std::weak_ptr<ui::Label> titleLabel;
    std::weak_ptr<WNCommentButton> commentBtn;
    std::weak_ptr<WNNaviButton> favouriteBtn;
    std::weak_ptr<WNNaviButton> fontBtn;
    std::weak_ptr<WNNaviButton> shareBtn;
    // The title label's width, replaced by changeTitle.
    std::shared_ptr<ui::LayoutConstraint> titleConstraint;

private:
    std::shared_ptr<ui::Label> makeTitleLabel();
    std::shared_ptr<WNNaviButton> makeBackButton();
    void addToolButton(const std::shared_ptr<ui::Button>& button, const char* normal, const char* second,
                       unsigned secondState, void (WNViewController::*action)(ui::Button&));
    void layoutToolButtons();
};
