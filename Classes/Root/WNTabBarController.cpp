#include "Classes/Root/WNTabBarController.h"

#include <cmath>
#include <functional>
#include <string>

#include "Classes/Album/WNAlbumViewController.h"
#include "Classes/Data/WNDataViewController.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNLiveViewController.h"
#include "Classes/Mine/WNMineViewController.h"
#include "Classes/News/WNNewsViewController.h"
#include "Classes/Root/WNTabBar.h"
#include "Classes/Root/WNTabBarButton.h"
#include "Classes/Topic/WNTopicViewController.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

struct Tab {
    const char* title;
    const char* image;
    std::function<std::shared_ptr<ui::ViewController>()> makeRoot;
};

const Tab kTabs[WNTabBarController::kTabCount] = {
    {"直播", "tab_ic_live", [] { return std::make_shared<WNLiveViewController>(); }},
    {"新闻", "tab_ic_news", [] { return std::make_shared<WNNewsViewController>(); }},
    {"图集", "ic_album", [] { return std::make_shared<WNAlbumViewController>(); }},
    {"数据", "tab_ic_data", [] { return std::make_shared<WNDataViewController>(); }},
    {"专题", "tab_ic_seminar", [] { return std::make_shared<WNTopicViewController>(); }},
    {"我的", "tab_ic_me", [] { return std::make_shared<WNMineViewController>(); }},
};

}  // namespace

void WNTabBarController::viewDidLoad() {
    setNeedsStatusBarAppearanceUpdate();
    const double W = ui::Screen::main().size().width;
    const double H = ui::Screen::main().size().height;
    const double B = W * 90 / 1024;

    auto bar = std::make_shared<WNTabBar>(ui::Rect{0, 0, B, H});
    setTabBar(bar);

    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    for (const auto& tab : kTabs) {
        auto navigation = std::make_shared<ui::NavigationController>(tab.makeRoot());
        navigation->setNavigationBarHidden(true);
        tabs.push_back(navigation);
    }
    setViewControllers(tabs);
    // Every tab page lays itself out in screen coordinates, its content
    // starting B from the left, right of the bar. So the content area spans
    // the whole screen under the bar: placed at B it would push each page B
    // further right and cut off its right edge.
    contentView()->setFrame({0, 0, W, H});

    auto leftBar = std::make_shared<ui::View>(ui::Rect{0, 0, B, H});
    leftBar->setBackgroundColor(ui::Color::rgb(34, 46, 54));

    auto logo = std::make_shared<ui::ImageView>(ui::Image::named("ic_logo_image"));
    ui::Size logoSize = logo->image()->size();
    logo->setFrame({std::trunc((B - logoSize.width) / 2), H * 20 / 768 + 20, logoSize.width, logoSize.height});
    leftBar->addSubview(logo);

    const int buttonWidth = static_cast<int>(B);
    const int buttonHeight = static_cast<int>(H * 65 / 768);
    auto normalBackground =
        WNUtitiesMethod::imageFromColor(WNUtitiesMethod::colorWithHexColorString("#222e36"), buttonWidth, buttonHeight);
    auto selectedBackground =
        WNUtitiesMethod::imageFromColor(WNUtitiesMethod::colorWithHexColorString("#1b252b"), buttonWidth, buttonHeight);
    std::shared_ptr<WNTabBarButton> first;
    for (size_t i = 0; i < viewControllers().size() && i < std::size(kTabs); ++i) {
        double y = logoSize.height + 20 + H * 40 / 768 + i * (W * 80 / 1024);
        auto button = std::make_shared<WNTabBarButton>(ui::Rect{0, y, B, H * 65 / 768});
        button->setTitle(kTabs[i].title, ui::ControlState::Normal);
        button->setImage(ui::Image::named(kTabs[i].image), ui::ControlState::Normal);
        button->setImage(ui::Image::named(std::string(kTabs[i].image) + "_press"), ui::ControlState::Selected);
        button->titleLabel()->setFont(ui::Font::systemFont(13));
        button->setTitleColor(WNUtitiesMethod::colorWithHexColorString("#ffffff"), ui::ControlState::Normal);
        button->setTitleColor(WNUtitiesMethod::colorWithHexColorString("#00cfd1"), ui::ControlState::Selected);
        button->setBackgroundImage(normalBackground, ui::ControlState::Normal);
        button->setBackgroundImage(selectedBackground, ui::ControlState::Selected);
        button->setTag(static_cast<int>(i));
        button->addTarget(
            this, [this](ui::Control& sender) { tabbarItemClicked(static_cast<ui::Button&>(sender)); },
            ui::ControlEvent::TouchUpInside);
        leftBar->addSubview(button);
        if (i == 0) first = button;
    }
    if (first) tabbarItemClicked(*first);

    leftTabBarView_ = leftBar;
    bar->addSubview(leftBar);

    // Every navigation bar of the application, pushed pages' included, in the chrome colour.
    ui::NavigationBar::setAppearanceBackgroundImage(
        WNUtitiesMethod::imageFromColor(WNUtitiesMethod::colorWithHexColorString("#222e36"), 10, 10));
}

void WNTabBarController::tabbarItemClicked(ui::Button& button) {
    if (isAnimate_) return;
    auto leftBar = leftTabBarView_.lock();
    ui::View* container = leftBar ? leftBar.get() : button.superview();
    if (container) {
        for (auto& subview : container->subviews()) {
            auto* other = dynamic_cast<ui::Button*>(subview.get());
            if (other && other != &button) other->setSelected(false);
        }
    }
    button.setSelected(true);
    setSelectedIndex(static_cast<size_t>(button.tag()));
}
