#pragma once
#include <array>
#include <string>

#include "platform/foundation/Date.h"

// Calendar helpers on dates, shared by the live hall, the day pages and the
// month calendar. Every helper reads the device's calendar (its current time
// zone) afresh, so a zone change takes effect at once.
class NSDatePXCalendar {
public:
    static int pxc_year(foundation::Date date);
    static int pxc_month(foundation::Date date);
    static int pxc_day(foundation::Date date);
    // 1 Sunday ... 7 Saturday.
    static int pxc_weekday(foundation::Date date);
    // "周日" ... "周六".
    static std::string pxc_shortWeekday(foundation::Date date);
    // The seven short weekday names, Sunday first.
    static const std::array<const char*, 7>& shortWeekdayNames();
    // Days of the date's month.
    static int pxc_totaldays(foundation::Date date);
    // Week rows the month needs, when asked of its first day.
    static int pxc_weekCount(foundation::Date date);
    static bool pxc_isToday(foundation::Date date);
    // Start of the date's day.
    static foundation::Date pxc_Date(foundation::Date date);
    // Start of the first and of the last day of the date's month.
    static foundation::Date pxc_firstDate(foundation::Date date);
    static foundation::Date pxc_lastDate(foundation::Date date);
    static foundation::Date pxc_dateByAddingDays(foundation::Date date, int days);
    // Calendar months: a day past the target month's end becomes its last day.
    static foundation::Date pxc_dateByAddingMonths(foundation::Date date, int months);
    static std::string pxc_dateStringWithFormat(foundation::Date date, const std::string& pattern);
    // Same year, month and day.
    static bool pxc_isSameDay(foundation::Date date, foundation::Date other);
    // Same year and month: May of two different years is not the same month.
    static bool pxc_isSameMonth(foundation::Date date, foundation::Date other);
};
