#include "Classes/Helpers/WNDateFormatter.h"

#include <cmath>
#include <cstdlib>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Numbers.h"
#include "platform/foundation/UserDefaults.h"

namespace {

std::string formatted(foundation::Date date, const std::string& pattern) {
    return foundation::DateFormatter(pattern).string(date);
}

struct ClockParts {
    int hours, minutes, seconds;
};

ClockParts clockParts(int seconds) {
    auto nonNegative = [](int value) { return value < 0 ? 0 : value; };
    return {nonNegative(seconds / 3600), nonNegative(seconds % 3600 / 60), nonNegative(seconds % 60)};
}

std::string printed(const char* format, ClockParts parts, bool withHours) {
    char text[48];
    if (withHours)
        std::snprintf(text, sizeof text, format, parts.hours, parts.minutes, parts.seconds);
    else
        std::snprintf(text, sizeof text, format, parts.minutes, parts.seconds);
    return text;
}

}  // namespace

foundation::Date WNDateFormatter::dateOfTimestamp(const std::string& timestamp) {
    return foundation::Date{static_cast<double>(std::strtoll(timestamp.c_str(), nullptr, 10))};
}

foundation::Date WNDateFormatter::getServerDate() {
    auto difference = foundation::UserDefaults::standard().integerForKey(kServerTimeDiffKey);
    return foundation::Date::now().addingTimeInterval(static_cast<double>(difference));
}

std::string WNDateFormatter::calculateServerTimeDifference(const std::optional<std::string>& serverTime) {
    if (!serverTime) return "0";
    auto server = foundation::DateFormatter("yyyy-MM-dd HH:mm:ss").date(*serverTime);
    if (!server) return "0";
    return std::to_string(static_cast<long>(std::trunc(server->timeIntervalSince(foundation::Date::now()))));
}

int WNDateFormatter::secondsFromDate(foundation::Date date) {
    // A date the service put ages away is as far as int counts.
    auto seconds = foundation::clampedInteger<int>(getServerDate().timeIntervalSince(date));
    return seconds < 0 ? 0 : seconds;
}

int WNDateFormatter::daysFromToday(foundation::Date date) {
    foundation::Calendar calendar;
    return foundation::clampedInteger<int>(calendar.ordinalityOfDayInEra(getServerDate()) -
                                           calendar.ordinalityOfDayInEra(date));
}

std::string WNDateFormatter::dayOfWeek(const std::optional<std::string>& timestamp) {
    auto date = timestamp ? dateOfTimestamp(*timestamp) : foundation::Date::now();
    return foundation::DateFormatter("EEE", foundation::TimeZone::gmt(), foundation::Locale::named("en_US"))
        .string(date);
}

int WNDateFormatter::dayOfWeekType(const std::optional<std::string>& weekday) {
    if (!weekday) return 0;
    static const char* names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int i = 0; i < 7; ++i)
        if (weekday->rfind(names[i], 0) == 0) return i + 1;
    return 0;
}

bool WNDateFormatter::isDateCurrentWeek(const std::string& timestamp) {
    return dayOfWeekType(dayOfWeek(timestamp)) < dayOfWeekType(dayOfWeek(std::nullopt));
}

bool WNDateFormatter::computingTimeInterval(const std::string& from, const std::string& to) {
    // Whole seconds as the service writes them; far-apart times must not
    // overflow the difference.
    int64_t later = std::strtoll(to.c_str(), nullptr, 10);
    int64_t earlier = std::strtoll(from.c_str(), nullptr, 10);
    return later >= earlier && static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier) >= 60;
}

std::string WNDateFormatter::secondsToMinutes(int seconds) {
    auto parts = clockParts(seconds);
    return parts.hours == 0 ? printed("%02d:%02d", parts, false) : printed("%02d:%02d:%02d", parts, true);
}

std::string WNDateFormatter::secondsToHoursMinutes(int seconds) {
    return printed("%02d:%02d:%02d", clockParts(seconds), true);
}

std::optional<foundation::Date> WNDateFormatter::timeStampToDate(const std::optional<std::string>& text) {
    if (!text) return foundation::Date::now();
    return foundation::DateFormatter("yyyy-MM-dd HH:mm:ss").date(*text);
}

std::string WNDateFormatter::timeStampToSeconds(const std::optional<std::string>& text) {
    auto date = timeStampToDate(text);
    if (!date) return "0";
    return std::to_string(static_cast<long>(std::trunc(date->secondsSince1970)));
}

std::string WNDateFormatter::getCurSystemTime() { return formatted(foundation::Date::now(), "yyyyMMddHHmmss"); }

std::string WNDateFormatter::getCallDateNoDay(const std::string& timestamp) {
    return formatted(dateOfTimestamp(timestamp), "a hh:mm");
}

std::string WNDateFormatter::getCallDate(const std::string& timestamp) {
    auto date = dateOfTimestamp(timestamp);
    int days = daysFromToday(date);
    if (days == 1) return "昨天 " + formatted(date, "a hh:mm");
    if (days == 0) return formatted(date, " a hh:mm");
    if (days >= 2 && days <= 6) return formatted(date, "EEE a HH:mm");
    if (days >= 365) return formatted(date, "yyyy-MM-dd a HH:mm");
    return formatted(date, "MMM dd a HH:mm");
}

std::map<std::string, std::string> WNDateFormatter::getCallDateGrouping(const std::string& timestamp) {
    auto date = dateOfTimestamp(timestamp);
    int days = daysFromToday(date);
    if (days == 0 || days == 1)
        return {{"strdate", days == 0 ? "今天" : "昨天"}, {"strtime", formatted(date, " a hh:mm")}};
    if (days >= 2 && days <= 6 && isDateCurrentWeek(timestamp))
        return {{"strdate", formatted(date, "EEE")}, {"strtime", formatted(date, "EEE a HH:mm")}};
    return {{"strdate", formatted(date, "yyyy-MM-dd ")}, {"strtime", formatted(date, "yyyy-MM-dd a HH:mm")}};
}
