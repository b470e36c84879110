#include "Classes/Helpers/WNUtitiesMethod.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <random>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/security/Keychain.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "platform/ui/TextMeasurer.h"

namespace {

// A pair's value from its leading hexadecimal digits, 0 when there are none.
int leadingHexValue(const std::string& pair) {
    int value = 0;
    for (char c : pair) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return value;
}

std::string makeUuid() {
    std::random_device device;
    std::mt19937_64 random(device());
    const char* digits = "0123456789ABCDEF";
    std::string uuid;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) uuid += '-';
        int nibble = static_cast<int>(random() & 15);
        if (i == 12) nibble = 4;                  // version 4
        if (i == 16) nibble = 8 | (nibble & 3);   // variant 10xx
        uuid += digits[nibble];
    }
    return uuid;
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
    if (digits.rfind("0x", 0) == 0) digits.erase(0, 2);
    else if (digits.rfind("#", 0) == 0) digits.erase(0, 1);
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

std::string WNUtitiesMethod::totalTimeText(double seconds) {
    long s = static_cast<long>(std::floor(seconds));
    if (s >= 3600 || s <= -3600) return pad2(s / 3600) + ":" + pad2((s % 3600) / 60) + ":" + pad2(s % 60);
    return pad2((s % 3600) / 60) + ":" + pad2(s % 60);
}

std::string WNUtitiesMethod::formattermmssDate(double seconds) {
    long s = static_cast<long>(std::floor(seconds));
    return pad2(s / 60) + "'" + pad2(s % 60) + "\"";
}

std::string WNUtitiesMethod::keyChainValue() {
    auto& keychain = security::Keychain::shared();
    auto stored = keychain.passwordForService(kKeychainService, kKeychainAccount);
    if (stored && !stored->empty()) return *stored;
    std::string uuid = makeUuid();
    keychain.setPassword(uuid, kKeychainService, kKeychainAccount);
    return uuid;
}

std::string WNUtitiesMethod::regularImagePath(const std::string& address, const std::string& component) {
    size_t slash = address.rfind('/');
    size_t dot = address.rfind('.');
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string stem = hasExtension ? address.substr(0, dot) : address;
    std::string extension = hasExtension ? address.substr(dot) : "";
    return stem + "/" + component + extension;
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
