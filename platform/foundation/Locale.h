#pragma once
#include <array>
#include <string>

namespace foundation {

// The words date formatters write for one locale. Known: "en_US" and
// "zh_CN"; other identifiers get the en_US words.
struct Locale {
    std::string identifier;
    std::array<std::string, 2> amPm;           // AM, PM
    std::array<std::string, 7> shortWeekdays;  // Sunday first
    std::array<std::string, 7> weekdays;
    std::array<std::string, 12> shortMonths;
    std::array<std::string, 12> months;

    static Locale named(const std::string& identifier);
    // WN_LOCALE when set, else "en_US".
    static Locale current();
};

}  // namespace foundation
