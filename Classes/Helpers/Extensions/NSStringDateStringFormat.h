#pragma once
#include <optional>
#include <string>

// Date and escape helpers on texts.
class NSStringDateStringFormat {
public:
    // "yyyyMMdd" -> "5月1日 星期日", or "今天 星期日" when the date is today
    // (year included); empty for a text that is not such a date.
    static std::string formatterMMDDDateWithWeek(const std::string& text);
    // Every percent escape decoded; none when the result is not UTF-8 or
    // an escape is cut off or not hexadecimal.
    static std::optional<std::string> URLDecodeString(const std::string& text);
};
