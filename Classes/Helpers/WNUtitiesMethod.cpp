#include "Classes/Helpers/WNUtitiesMethod.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <random>

#include "NetworkService/Helpers/WNDeviceId.h"
#include "NetworkService/Helpers/WNImagePath.h"
#include "NetworkService/Helpers/WNShowableNumber.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Menu.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/PlistSerialization.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

// A pair's value from its leading hexadecimal digits, 0 when there are none.
int leadingHexValue(const std::string& pair) {
    int value = 0;
    for (char c : pair) {
        const int digit = foundation::Hex::digitValue(static_cast<unsigned char>(c));
        if (digit < 0) break;
        value = value * 16 + digit;
    }
    return value;
}

std::string pad2(long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%02ld", value);
    return text;
}

}  // namespace

ui::Color WNUtitiesMethod::colorWithHexColorString(const std::string& text, double alpha) {
    const ui::Color black = ui::Color::blackColor();
    if (text.size() <= 5) return black;
    std::string digits = text;
    std::transform(digits.begin(), digits.end(), digits.begin(), [](unsigned char c) { return std::tolower(c); });
    if (digits.rfind("0x", 0) == 0)
        digits.erase(0, 2);
    else if (digits.rfind("#", 0) == 0)
        digits.erase(0, 1);
    if (digits.size() != 6) return black;
    return {leadingHexValue(digits.substr(0, 2)) / 255.0, leadingHexValue(digits.substr(2, 2)) / 255.0,
            leadingHexValue(digits.substr(4, 2)) / 255.0, alpha};
}

std::shared_ptr<ui::Image> WNUtitiesMethod::imageFromColor(const ui::Color& color, int width, int height) {
    return ui::Image::withColor(color, {double(width), double(height)});
}

std::optional<foundation::Date> WNUtitiesMethod::dateFromString(const std::string& text, const std::string& pattern) {
    return foundation::DateFormatter(pattern).date(text);
}

std::string WNUtitiesMethod::dateStringFromDate(foundation::Date date, const std::string& pattern) {
    return foundation::DateFormatter(pattern).string(date);
}

std::string WNUtitiesMethod::formatterDateString(const std::string& text, const std::string& fromPattern,
                                                 const std::string& toPattern) {
    auto date = dateFromString(text, fromPattern);
    return date ? dateStringFromDate(*date, toPattern) : std::string();
}

std::string WNUtitiesMethod::weekdayName(int weekday) {
    static const char* names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    return weekday >= 1 && weekday <= 7 ? names[weekday - 1] : "星期";
}

std::string WNUtitiesMethod::dateStringDescriptionByTimeOffset(long days) {
    foundation::Date date = foundation::Date::now().addingTimeInterval(days * 86400.0);
    int weekday = foundation::Calendar().components(date).weekday;
    return dateStringFromDate(date, "yyyy-MM-dd") + " " + weekdayName(weekday);
}

std::optional<foundation::Date> WNUtitiesMethod::getNotificationMatchDate(const std::string& text, double seconds) {
    auto date = dateFromString(text, "yyyyMMddHHmmss");
    if (!date) return std::nullopt;
    return date->addingTimeInterval(seconds);
}

namespace {

// Durations a player reports before it knows them (NaN, infinite), past any
// real match, or below zero (a clock set wrong at the source) are no time
// to show: they show as unknown, not as "00:-7".
constexpr const char* kUnknownDuration = "--:--";

}  // namespace

std::string WNUtitiesMethod::totalTimeText(double seconds) {
    if (!isShowableNumber(seconds)) return kUnknownDuration;
    long s = static_cast<long>(std::floor(seconds));
    if (s >= 3600) return pad2(s / 3600) + ":" + pad2((s % 3600) / 60) + ":" + pad2(s % 60);
    return pad2((s % 3600) / 60) + ":" + pad2(s % 60);
}

std::string WNUtitiesMethod::formattermmssDate(double seconds) {
    if (!isShowableNumber(seconds)) return kUnknownDuration;
    long s = static_cast<long>(std::floor(seconds));
    return pad2(s / 60) + "'" + pad2(s % 60) + "\"";
}

std::string WNUtitiesMethod::getMatchName(const Match& match) {
    // A field the match lacks is written "(null)" and every "(null)" then
    // taken out again, so the name is never left with a placeholder.
    auto field = [&match](const char* name) {
        return match.isNil(name) ? std::string("(null)") : match.stringValue(name);
    };
    std::string name = field("gameSType") + " " + field("round") + field("matchName");
    const std::string null = "(null)";
    for (size_t at = name.find(null); at != std::string::npos; at = name.find(null, at)) name.erase(at, null.size());
    return name;
}

std::string WNUtitiesMethod::keyChainValue() { return WNDeviceId::keyChainValue(); }

std::string WNUtitiesMethod::regularImagePath(const std::string& address, const std::string& component) {
    return WNImagePath::regularImagePath(address, component);
}

ui::Size WNUtitiesMethod::sizeForString(const std::string& text, const ui::Font& font, ui::Size maxSize) {
    return ui::TextMeasurer::measure(text, font, maxSize);
}

std::optional<foundation::Date> WNUtitiesMethod::dateFromString(const std::string& text) {
    return dateFromString(text, "yyyy-MM-dd HH:mm:ss");
}

std::string WNUtitiesMethod::formatterHHhhDate(const std::string& text) {
    if (text.size() >= 17) return text.substr(11, 5);
    if (text.size() < 11) return "00:00";
    return text.substr(8, 2);
}

std::string WNUtitiesMethod::formatterMMDDDate(const std::string& text) {
    if (text.size() < 11) return "1月1日";
    return text.substr(5, 2) + "月" + text.substr(8, 2) + "日";
}

std::string WNUtitiesMethod::formatterMMDDDateWithWeek(const std::string& text, const std::string& pattern) {
    auto date = dateFromString(text, pattern);
    if (!date) return {};
    auto parts = foundation::Calendar().components(*date);
    std::string weekday = weekdayName(parts.weekday);
    if (dateStringFromDate(*date, "MM-dd") == dateStringFromDate(foundation::Date::now(), "MM-dd"))
        return "今天 " + weekday;
    return std::to_string(parts.month) + "月" + std::to_string(parts.day) + "日 " + weekday;
}

bool WNUtitiesMethod::checkAllIsBlankSpace(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

std::string WNUtitiesMethod::getCtime(const std::string& pattern) {
    std::time_t now = static_cast<std::time_t>(foundation::Date::now().secondsSince1970);
    std::tm local{};
    localtime_r(&now, &local);
    char text[200];
    size_t length = std::strftime(text, sizeof text, pattern.c_str(), &local);
    return length ? std::string(text, length) : std::string();
}

std::string WNUtitiesMethod::getUnixStamp() { return getCtime("%s"); }

namespace {

constexpr int kAnimationTag = 6949;
constexpr int kLoadingTag = 1357896;

std::shared_ptr<ui::ImageView> loadingView(const ui::Rect& frame, double duration) {
    std::vector<std::shared_ptr<ui::Image>> frames;
    for (int i = 1; i <= 16; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Loading%03d", i);
        frames.push_back(ui::Image::named(name));
    }
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setAnimationImages(std::move(frames));
    view->setAnimationDuration(duration);
    view->setAnimationRepeatCount(0);
    view->startAnimating();
    return view;
}

void removeTagged(int tag) {
    ui::Window* window = ui::Window::keyWindow();
    if (!window) return;
    if (auto view = window->viewWithTag(tag); view && view.get() != window) {
        if (auto image = std::dynamic_pointer_cast<ui::ImageView>(view)) image->stopAnimating();
        view->removeFromSuperview();
    }
}

}  // namespace

void WNUtitiesMethod::loadingAnimation(bool show) {
    ui::Window* window = ui::Window::keyWindow();
    if (!window) return;
    if (!show) {
        removeTagged(kAnimationTag);
        return;
    }
    if (window->viewWithTag(kAnimationTag)) return;
    auto view = loadingView({{0, 0}, {200, 100}}, 1.2);
    view->setCenter(window->center());
    view->setTag(kAnimationTag);
    window->addSubview(view);
}

void WNUtitiesMethod::showLoading() {
    ui::Window* window = ui::Window::keyWindow();
    if (!window) return;
    auto view = loadingView({{0, 0}, {200, 100}}, 1.2);
    view->setTag(kLoadingTag);
    window->addSubview(view);
}

void WNUtitiesMethod::hiddenLoading() { removeTagged(kLoadingTag); }

namespace {

struct RunningHeartbeat {
    std::weak_ptr<ui::View> view;
    WNUtitiesMethod::KeyframeAnimation animation;
    double endsAt;  // process-clock seconds; infinity for an endless beat
};

// The headless layer keeps no animations of its own, so running heartbeats
// are held here, one per view as under one layer key.
std::vector<RunningHeartbeat>& runningHeartbeats() {
    static std::vector<RunningHeartbeat> running;
    return running;
}

void dropFinishedHeartbeats(double now) {
    auto& running = runningHeartbeats();
    std::erase_if(running, [now](const RunningHeartbeat& beat) { return beat.view.expired() || now >= beat.endsAt; });
}

}  // namespace

void WNUtitiesMethod::heartbeatView(const std::shared_ptr<ui::View>& view, double repeatCount, double maxSize,
                                    double durationPerBeat) {
    if (!view || durationPerBeat <= 0.1) return;
    KeyframeAnimation animation{
        "transform", {0.8, maxSize, maxSize - 0.3, 1.0}, {0.05, 0.2, 0.6, 1.0}, durationPerBeat, repeatCount, true};
    double now = foundation::Clock::nowSeconds();
    dropFinishedHeartbeats(now);
    double beats = repeatCount > 0 ? repeatCount : 1;
    double endsAt = std::isinf(beats) ? std::numeric_limits<double>::infinity() : now + durationPerBeat * beats;
    auto& running = runningHeartbeats();
    std::erase_if(running, [&](const RunningHeartbeat& beat) { return beat.view.lock() == view; });
    running.push_back({view, std::move(animation), endsAt});
}

std::optional<WNUtitiesMethod::KeyframeAnimation> WNUtitiesMethod::heartbeatAnimation(const ui::View& view) {
    dropFinishedHeartbeats(foundation::Clock::nowSeconds());
    for (const auto& beat : runningHeartbeats())
        if (beat.view.lock().get() == &view) return beat.animation;
    return std::nullopt;
}

void WNUtitiesMethod::buttonSetTitleAndImageEges(ui::Button& button) {
    // Measure from the plain layout so that a second call moves nothing further.
    button.setImageEdgeInsets({});
    button.setTitleEdgeInsets({});
    button.layoutIfNeeded();
    const ui::Rect bounds = button.bounds();
    const ui::View& image = *button.imageView();
    const ui::View& title = *button.titleLabel();
    const double middleX = bounds.size.width / 2;
    const double imageDx = middleX - image.center().x;
    const double imageDy = image.bounds().size.height / 2 - image.center().y;
    const double titleDx = middleX - title.center().x;
    const double titleDy = bounds.size.height - title.bounds().size.height / 2 - title.center().y;
    // Opposite insets on either side move a centred part by the full amount.
    button.setImageEdgeInsets({imageDy, imageDx, -imageDy, -imageDx});
    button.setTitleEdgeInsets({titleDy, titleDx, -titleDy, -titleDx});
}

void WNUtitiesMethod::addRightBarButtonItemForSearchInController(ui::ViewController& controller,
                                                                 std::function<void()> action) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setImage(ui::Image::named("discover_ic_search_nor"), ui::ControlState::Normal);
    button->setImage(ui::Image::named("discover_ic_search_press"), ui::ControlState::Highlighted);
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    button->sizeToFit();
    button->addTarget(
        &controller,
        [action = std::move(action)](ui::Control&) {
            if (action) action();
        },
        ui::ControlEvent::TouchUpInside);
    controller.navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

namespace {

bool isEqualityTo(const ui::LayoutConstraint& constraint, ui::LayoutAttribute first, const ui::View* second,
                  ui::LayoutAttribute secondAttribute) {
    return constraint.isActive() && constraint.relation() == ui::LayoutRelation::Equal &&
           constraint.firstAttribute() == first && constraint.secondItem().get() == second &&
           constraint.secondAttribute() == secondAttribute && constraint.multiplier() == 1;
}

// The constant of the view's own "height = n", if it has one.
std::optional<double> fixedHeight(const ui::View& view) {
    for (const auto& c : view.constraints())
        if (isEqualityTo(*c, ui::LayoutAttribute::Height, nullptr, ui::LayoutAttribute::NotAnAttribute))
            return c->constant();
    return std::nullopt;
}

// How far the subview's bottom sits above its superview's when pinned to it.
std::optional<double> bottomInset(const ui::View& subview, const ui::View& superview) {
    for (const auto& c : subview.constraints())
        if (isEqualityTo(*c, ui::LayoutAttribute::Bottom, &superview, ui::LayoutAttribute::Bottom))
            return -c->constant();
    for (const auto& c : superview.constraints())
        if (isEqualityTo(*c, ui::LayoutAttribute::Bottom, &subview, ui::LayoutAttribute::Bottom)) return c->constant();
    return std::nullopt;
}

std::optional<double> topOffset(const ui::View& subview, const ui::View& superview) {
    for (const auto& c : subview.constraints())
        if (isEqualityTo(*c, ui::LayoutAttribute::Top, &superview, ui::LayoutAttribute::Top)) return c->constant();
    return std::nullopt;
}

}  // namespace

// The height the view's content asks for: its intrinsic height, else its own
// height constraint, else the lowest subview pinned to its bottom (at that
// subview's own fitting height) plus the pin's inset; a view nothing sizes
// keeps its height.
double WNUtitiesMethod::fittingHeight(const ui::View& view) {
    if (double intrinsic = view.intrinsicContentSize().height; intrinsic >= 0) return intrinsic;
    if (auto fixed = fixedHeight(view)) return *fixed;
    std::optional<double> lowest;
    for (const auto& subview : view.subviews()) {
        auto inset = bottomInset(*subview, view);
        if (!inset) continue;
        double top = topOffset(*subview, view).value_or(subview->frame().origin.y);
        lowest = std::max(lowest.value_or(0), top + fittingHeight(*subview) + *inset);
    }
    return lowest.value_or(view.bounds().size.height);
}

void WNUtitiesMethod::setFittingFrameWithView(ui::View& view) {
    view.layoutIfNeeded();
    ui::Rect frame = view.frame();
    frame.size.height = fittingHeight(view);
    view.setFrame(frame);
}

bool WNUtitiesMethod::writeMenuLog(const std::vector<Menu>& menus) {
    foundation::PropertyList::Array names;
    for (const auto& menu : menus) names.emplace_back(menu.name);
    char seconds[64];
    auto written = std::to_chars(seconds, seconds + sizeof seconds, foundation::Date::now().secondsSince1970);
    static std::mt19937 random{std::random_device{}()};
    int digit = std::uniform_int_distribution<int>(0, 9)(random);
    std::string key = std::string(seconds, written.ptr) + "-" + std::to_string(digit);
    foundation::PropertyList::Dictionary log{{key, foundation::PropertyList(std::move(names))}};
    return foundation::PlistSerialization::writeFile(log, foundation::Sandbox::documentsDirectory() / "menuLog.plist");
}

void WNUtitiesMethod::version() {
    const auto& bundle = foundation::Bundle::main();
    (void)bundle.shortVersion();
    (void)bundle.buildVersion();
}
