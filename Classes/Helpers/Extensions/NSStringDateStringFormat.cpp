#include "Classes/Helpers/Extensions/NSStringDateStringFormat.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Hex.h"
#include "platform/ui/Utf8.h"

namespace {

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
        const int byte = foundation::Hex::byteAt(text, i + 1);
        if (byte < 0) return std::nullopt;
        decoded += static_cast<char>(byte);
        i += 2;
    }
    if (!isUtf8(decoded)) return std::nullopt;
    return decoded;
}
