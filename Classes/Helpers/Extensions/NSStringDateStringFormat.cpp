#include "Classes/Helpers/Extensions/NSStringDateStringFormat.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/Utf8.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUtf8(std::string_view text) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    for (size_t pos = 0; pos < text.size();) {
        size_t start = pos;
        if (ui::utf8::next(text, pos) == 0xFFFD && text.substr(start, kReplacement.size()) != kReplacement)
            return false;
    }
    return true;
}

}  // namespace

std::string NSStringDateStringFormat::formatterMMDDDateWithWeek(const std::string& text) {
    if (text.size() < 8) return {};
    const auto day = text.substr(0, 8);
    auto date = WNUtitiesMethod::dateFromString(day, "yyyyMMdd");
    if (!date) return {};
    auto parts = foundation::Calendar().components(*date);
    auto weekday = WNUtitiesMethod::weekdayName(parts.weekday);
    // Today is today's date, not the same day of the month in any year.
    if (day == WNUtitiesMethod::dateStringFromDate(foundation::Date::now(), "yyyyMMdd")) return "今天 " + weekday;
    return std::to_string(parts.month) + "月" + std::to_string(parts.day) + "日 " + weekday;
}

std::optional<std::string> NSStringDateStringFormat::URLDecodeString(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!isUtf8(decoded)) return std::nullopt;
    return decoded;
}
