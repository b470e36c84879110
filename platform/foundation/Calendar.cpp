#include "platform/foundation/Calendar.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Numbers.h"

namespace foundation {
namespace {

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Days from 1 January of year 1 to 1 January 1970.
constexpr int64_t kEraToEpochDays = 719162;

}  // namespace

DateComponents Calendar::civilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    DateComponents c;
    c.year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2);
    c.month = month;
    c.day = day;
    return c;
}

int64_t Calendar::daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int Calendar::daysInMonth(int64_t year, int month) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

DateComponents Calendar::components(Date date) const {
    // Whole microseconds first, so 0.678 stored as 0.67799997 still reads 678
    // ms. A date past some 285,000 years either way is held at that bound, so
    // the microseconds and the day arithmetic below stay inside int64.
    constexpr double kFarSeconds = 9e12;
    const double seconds = std::clamp(date.secondsSince1970, -kFarSeconds, kFarSeconds);
    int64_t micros = clampedInteger<int64_t>(std::round(seconds * 1e6));
    int64_t whole = floorDiv(micros, 1000000);
    int64_t local = whole + zone_.secondsFromGMT(Date{double(whole)});
    int64_t days = floorDiv(local, 86400);
    int64_t secondOfDay = local - days * 86400;
    DateComponents c = civilFromDays(days);
    c.hour = static_cast<int>(secondOfDay / 3600);
    c.minute = static_cast<int>(secondOfDay / 60 % 60);
    c.second = static_cast<int>(secondOfDay % 60);
    c.nanosecond = static_cast<int>((micros - whole * 1000000) * 1000);
    c.weekday = static_cast<int>(((days % 7) + 11) % 7) + 1;  // 1970-01-01 was a Thursday
    return c;
}

std::optional<Date> Calendar::date(const DateComponents& c) const {
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysInMonth(c.year, c.month)) return std::nullopt;
    if (c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59)
        return std::nullopt;
    int64_t local = daysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
    // The offset depends on the instant we are looking for: settle it in two steps.
    int64_t guess = local - zone_.secondsFromGMT(Date{double(local)});
    guess = local - zone_.secondsFromGMT(Date{double(guess)});
    return Date{double(guess) + c.nanosecond / 1e9};
}

int64_t Calendar::ordinalityOfDayInEra(Date date) const {
    DateComponents c = components(date);
    return daysFromCivil(c.year, c.month, c.day) + kEraToEpochDays + 1;
}

Date Calendar::startOfDay(Date date) const {
    DateComponents c = components(date);
    c.hour = c.minute = c.second = c.nanosecond = 0;
    return this->date(c).value_or(date);
}

}  // namespace foundation
