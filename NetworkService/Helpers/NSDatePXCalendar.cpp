#include "NetworkService/Helpers/NSDatePXCalendar.h"

#include <algorithm>
#include <array>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"

using foundation::Calendar;
using foundation::Date;
using foundation::DateComponents;

namespace {

DateComponents parts(Date date) { return Calendar().components(date); }

// Midnight of a civil day; the day may lie outside the month (day 0 is the
// last day of the month before), as calendar arithmetic allows.
Date startOfCivilDay(int64_t year, int month, int64_t day) {
    int64_t monthIndex = year * 12 + (month - 1);
    int64_t first = Calendar::daysFromCivil(monthIndex / 12, static_cast<int>(monthIndex % 12) + 1, 1);
    DateComponents civil = Calendar::civilFromDays(first + day - 1);
    DateComponents midnight{civil.year, civil.month, civil.day};
    return *Calendar().date(midnight);
}

}  // namespace

int NSDatePXCalendar::pxc_year(Date date) { return static_cast<int>(parts(date).year); }

int NSDatePXCalendar::pxc_month(Date date) { return parts(date).month; }

int NSDatePXCalendar::pxc_day(Date date) { return parts(date).day; }

int NSDatePXCalendar::pxc_weekday(Date date) { return parts(date).weekday; }

const std::array<const char*, 7>& NSDatePXCalendar::shortWeekdayNames() {
    static const std::array<const char*, 7> names{"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    return names;
}

std::string NSDatePXCalendar::pxc_shortWeekday(Date date) {
    int weekday = pxc_weekday(date);
    return weekday >= 1 && weekday <= 7 ? shortWeekdayNames()[weekday - 1] : "";
}

int NSDatePXCalendar::pxc_totaldays(Date date) {
    DateComponents c = parts(date);
    return Calendar::daysInMonth(c.year, c.month);
}

int NSDatePXCalendar::pxc_weekCount(Date date) { return (pxc_totaldays(date) + pxc_weekday(date) + 5) / 7; }

bool NSDatePXCalendar::pxc_isToday(Date date) { return pxc_isSameDay(date, Date::now()); }

Date NSDatePXCalendar::pxc_Date(Date date) {
    DateComponents c = parts(date);
    return startOfCivilDay(c.year, c.month, c.day);
}

Date NSDatePXCalendar::pxc_firstDate(Date date) {
    DateComponents c = parts(date);
    return startOfCivilDay(c.year, c.month, 1);
}

Date NSDatePXCalendar::pxc_lastDate(Date date) {
    DateComponents c = parts(date);
    return startOfCivilDay(c.year, c.month + 1, 0);
}

Date NSDatePXCalendar::pxc_dateByAddingDays(Date date, int days) {
    DateComponents c = parts(date);
    DateComponents civil = Calendar::civilFromDays(Calendar::daysFromCivil(c.year, c.month, c.day) + days);
    c.year = civil.year;
    c.month = civil.month;
    c.day = civil.day;
    // A wall time skipped by a clock change falls back to the day's start.
    if (auto moved = Calendar().date(c)) return *moved;
    return startOfCivilDay(c.year, c.month, c.day);
}

Date NSDatePXCalendar::pxc_dateByAddingMonths(Date date, int months) {
    DateComponents c = parts(date);
    int64_t monthIndex = c.year * 12 + (c.month - 1) + months;
    c.year = monthIndex / 12;
    c.month = static_cast<int>(monthIndex % 12) + 1;
    c.day = std::min(c.day, Calendar::daysInMonth(c.year, c.month));
    if (auto moved = Calendar().date(c)) return *moved;
    return startOfCivilDay(c.year, c.month, c.day);
}

std::string NSDatePXCalendar::pxc_dateStringWithFormat(Date date, const std::string& pattern) {
    return foundation::DateFormatter(pattern).string(date);
}

bool NSDatePXCalendar::pxc_isSameDay(Date date, Date other) {
    DateComponents a = parts(date), b = parts(other);
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool NSDatePXCalendar::pxc_isSameMonth(Date date, Date other) {
    DateComponents a = parts(date), b = parts(other);
    return a.year == b.year && a.month == b.month;
}
