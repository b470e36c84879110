#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace ui { class Image; }

// Class-level helpers every feature uses: colours from hexadecimal texts,
// solid images, dates with the application's fixed patterns, durations, the
// keychain device id, image size variants and text measuring.
class WNUtitiesMethod {
public:
    static constexpr const char* kKeychainService = "com.korvanta.ludovex";
    static constexpr const char* kKeychainAccount = "uuid";

    // Six hexadecimal digits, optionally after "#" or "0x"; opaque black otherwise.
    static ui::Color colorWithHexColorString(const std::string& text, double alpha = 1.0);
    static std::shared_ptr<ui::Image> imageFromColor(const ui::Color& color, int width, int height);

    // Device time zone.
    static std::optional<foundation::Date> dateFromString(const std::string& text, const std::string& pattern);
    static std::string dateStringFromDate(foundation::Date date, const std::string& pattern);
    static std::string formatterDateString(const std::string& text, const std::string& fromPattern,
                                           const std::string& toPattern);
    // "yyyy-MM-dd 星期X" of now plus the days.
    static std::string dateStringDescriptionByTimeOffset(long days);
    // A "yyyyMMddHHmmss" text plus the seconds.
    static std::optional<foundation::Date> getNotificationMatchDate(const std::string& text, double seconds);
    // "HH:MM:SS" from one hour on, else "MM:SS".
    static std::string totalTimeText(double seconds);
    // Minutes'seconds" (minutes unbounded).
    static std::string formattermmssDate(double seconds);
    static std::string weekdayName(int weekday);

    // The device id kept in the keychain, made on first use.
    static std::string keyChainValue();
    // ".../pic.jpg" with "11" gives ".../pic/11.jpg".
    static std::string regularImagePath(const std::string& address, const std::string& component);
    static ui::Size sizeForString(const std::string& text, const ui::Font& font, ui::Size maxSize);

    // "yyyy-MM-dd HH:mm:ss" read as local time.
    static std::optional<foundation::Date> dateFromString(const std::string& text);
    static std::string formatterHHhhDate(const std::string& text);
    static std::string formatterMMDDDate(const std::string& text);
    static std::string formatterMMDDDateWithWeek(const std::string& text, const std::string& pattern);
    static bool checkAllIsBlankSpace(const std::string& text);
    // strftime with the pattern on the local time; "" when it fails.
    static std::string getCtime(const std::string& pattern);
    static std::string getUnixStamp();

    // Loading pictures on the key window: YES adds an animating view tagged
    // 6949 when there is none, NO removes it.
    static void loadingAnimation(bool show);
    // A 200 x 100 view cycling "Loading001" ... "Loading016" over 1.2 s, tagged 1357896.
    static void showLoading();
    static void hiddenLoading();
};
