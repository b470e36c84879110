#include "Classes/Base/WNViewController.h"

#include <limits>

#include "Classes/Base/WNNaviButton.h"
#include "Classes/Helpers/Views/WNCommentButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

// Titles such pages show on their back button instead of in the centre.
bool isBackButtonTitle(const std::string& title) {
    for (const char* text : {"返回", "直播", "新闻", "我的预约", "我的收藏"})
        if (title == text) return true;
    return false;
}

constexpr const char* kLargeFont = "large";
constexpr const char* kSmallFont = "small";

}  // namespace

void WNViewController::viewWillAppear(bool animated) {
    WNBaseViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->interactivePopGestureRecognizer()->setDelegate(nullptr);
}

void WNViewController::interactivePopGestureEnabled(bool enabled) {
    if (auto* navigation = navigationController()) navigation->interactivePopGestureRecognizer()->setEnabled(enabled);
}

void WNViewController::loadBackButton() {
    view()->setBackgroundColor(ui::Color::whiteColor());
    setAutomaticallyAdjustsScrollViewInsets(false);

    auto bar = std::make_shared<ui::View>();
    bar->setBackgroundColor(ui::Color::hex(kBarColor));
    view()->addSubview(bar);
    bar->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().top().equalTo(view());
        make.height().equalTo(kBarHeight);
    });
    naviBar = bar;

    auto label = makeTitleLabel();
    bar->addSubview(label);
    auto back = makeBackButton();
    bar->addSubview(back);
    back->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().equalTo(ui::leftOf(bar)).offset(ui::wScale(25));
        make.centerY().equalTo(ui::centerYOf(bar)).offset(10);
        make.size().equalTo(ui::Size{120, 30});
    });
    label->makeConstraints([&](ui::ConstraintMaker& make) {
        make.height().equalTo(ui::Font::systemFont(kTitleFontSize).lineHeight());
        make.centerX().equalTo(ui::centerXOf(bar));
        make.centerY().equalTo(ui::centerYOf(back));
    });
    titleLabel = label;
    backButton = back;
}

std::shared_ptr<ui::Label> WNViewController::makeTitleLabel() {
    auto label = std::make_shared<ui::Label>();
    if (!isBackButtonTitle(title())) label->setText(title());
    label->setFont(ui::Font::systemFont(kTitleFontSize));
    label->setTextColor(ui::Color::hex(kTitleColor));
    return label;
}

std::shared_ptr<WNNaviButton> WNViewController::makeBackButton() {
    auto back = WNNaviButton::buttonWithType(ui::ButtonType::Custom, false);
    back->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    back->setImage(ui::Image::named("bt_back"), ui::ControlState::Normal);
    back->setImage(ui::Image::named("bt_back_press"), ui::ControlState::Highlighted);
    back->addTarget(
        this, [this](ui::Control&) { backBtnAction(); }, ui::ControlEvent::TouchUpInside);
    return back;
}

void WNViewController::loadDetailButtons() {
    auto comment = WNCommentButton::buttonWithType(ui::ButtonType::Custom);
    addToolButton(comment, "news_ic_commentwhite_nor", "news_ic_comment_press", ui::ControlState::Highlighted,
                  &WNViewController::commentBtnClick);
    auto font = WNNaviButton::buttonWithType(ui::ButtonType::Custom, true);
    addToolButton(font, "sizechange_ic", "sizechange_big_ic", ui::ControlState::Selected,
                  &WNViewController::fontBtnClick);
    font->setSelected(readDetailFont() == kLargeFont);
    auto favourite = WNNaviButton::buttonWithType(ui::ButtonType::Custom, true);
    addToolButton(favourite, "ic_album_collection_normal", "ic_album_collection_selected", ui::ControlState::Selected,
                  &WNViewController::favouriteBtnClick);
    auto share = WNNaviButton::buttonWithType(ui::ButtonType::Custom, false);
    addToolButton(share, "ic_album_share", "ic_album_share_press", ui::ControlState::Highlighted,
                  &WNViewController::shareBtnClick);
    commentBtn = comment;
    fontBtn = font;
    favouriteBtn = favourite;
    shareBtn = share;
    layoutToolButtons();
}

void WNViewController::addToolButton(const std::shared_ptr<ui::Button>& button, const char* normal, const char* second,
                                     unsigned secondState, void (WNViewController::*action)(ui::Button&)) {
    button->setImage(ui::Image::named(normal), ui::ControlState::Normal);
    button->setImage(ui::Image::named(second), secondState);
    button->addTarget(
        this, [this, action](ui::Control& sender) { (this->*action)(static_cast<ui::Button&>(sender)); },
        ui::ControlEvent::TouchUpInside);
    naviBar.lock()->addSubview(button);
}

void WNViewController::layoutToolButtons() {
    auto bar = naviBar.lock();
    auto back = backButton.lock();
    const double pad = ui::wScale(10);
    const double gap = ui::wScale(23);
    auto icon = ui::Image::named("news_ic_comment_nor");
    ui::Size iconSize = icon ? icon->size() : ui::Size{};
    ui::Size buttonSize{iconSize.width + 2 * pad, iconSize.height + 2 * pad};
    // From the right edge leftwards: text size, favourite, share, comment.
    std::shared_ptr<ui::View> row[] = {fontBtn.lock(), favouriteBtn.lock(), shareBtn.lock(), commentBtn.lock()};
    for (size_t i = 0; i < std::size(row); ++i) {
        row[i]->makeConstraints([&](ui::ConstraintMaker& make) {
            make.size().equalTo(buttonSize);
            make.centerY().equalTo(ui::centerYOf(back));
            if (i == 0)
                make.right().equalTo(ui::rightOf(bar)).offset(-ui::wScale(15));
            else
                make.right().equalTo(ui::leftOf(row[i - 1])).offset(-gap);
        });
    }
    titleLabel.lock()->makeConstraints(
        [&](ui::ConstraintMaker& make) { make.right().lessThanOrEqualTo(ui::leftOf(row[3])).offset(-pad); });
}

void WNViewController::changeTitle(const std::string& title) {
    auto label = titleLabel.lock();
    if (!label) return;
    label->setText(title);
    double width = label->sizeThatFits({std::numeric_limits<double>::max(), 30}).width;
    if (titleConstraint) label->removeConstraint(titleConstraint.get());
    ui::ConstraintMaker maker(*label);
    maker.width().equalTo(width);
    auto built = maker.build();
    label->addConstraints(built);
    titleConstraint = built.front();
    label->superview()->setNeedsLayout();
}

void WNViewController::backBtnAction() {
    if (auto back = backButton.lock()) back->setSelected(true);
    auto* navigation = navigationController();
    if (!navigation) return;
    if (navigation->viewControllers().size() < 2) {
        // The page was presented in a navigation controller of its own.
        navigation->dismissViewController(true);
    } else if (navigation->viewControllers().back().get() == this) {
        navigation->popViewController(true);
    }
}

void WNViewController::fontBtnClick(ui::Button& button) { toggleDetailFont(button); }

void WNViewController::toggleDetailFont(ui::Button& button) {
    button.setSelected(!button.isSelected());
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString(button.isSelected() ? kLargeFont : kSmallFont, kDetailTextFontKey);
    defaults.synchronize();
    foundation::NotificationCenter::defaultCenter().post(kFontChangeNotification);
}

std::optional<std::string> WNViewController::readDetailFont() {
    return foundation::UserDefaults::standard().optionalStringForKey(kDetailTextFontKey);
}
