#pragma once
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

// Date helpers of the utility set. Timestamps are texts of whole seconds
// since 1970 (leading digits are read; anything else counts as 0). Dates are
// written in the device's time zone and locale unless a method says otherwise.
class WNDateFormatter {
public:
    static constexpr const char* kServerTimeDiffKey = "SERVER_TIME_DIFF";

    // The device's now plus the stored server clock difference (seconds).
    static foundation::Date getServerDate();
    // Server time "yyyy-MM-dd HH:mm:ss" minus the device's now, whole seconds; "0" when unreadable.
    static std::string calculateServerTimeDifference(const std::optional<std::string>& serverTime);
    static int secondsFromDate(foundation::Date date);
    // 0 today, 1 yesterday, negative for days to come (by the server date).
    static int daysFromToday(foundation::Date date);
    // "Mon" ... "Sun" in GMT; now when there is no timestamp.
    static std::string dayOfWeek(const std::optional<std::string>& timestamp);
    // Mon 1 ... Sun 7, else 0.
    static int dayOfWeekType(const std::optional<std::string>& weekday);
    static bool isDateCurrentWeek(const std::string& timestamp);
    // Whether the two timestamps lie a minute or more apart (to after from).
    static bool computingTimeInterval(const std::string& from, const std::string& to);
    static std::string secondsToMinutes(int seconds);
    static std::string secondsToHoursMinutes(int seconds);
    // "yyyy-MM-dd HH:mm:ss" in the device's zone; now for no text, none when unreadable.
    static std::optional<foundation::Date> timeStampToDate(const std::optional<std::string>& text);
    static std::string timeStampToSeconds(const std::optional<std::string>& text);
    static std::string getCurSystemTime();
    static std::string getCallDateNoDay(const std::string& timestamp);
    // One text for a list of calls or messages: today's time, "昨天" and the
    // time, a weekday, or the date.
    static std::string getCallDate(const std::string& timestamp);
    // The same split into a group heading ("strdate") and a time ("strtime").
    static std::map<std::string, std::string> getCallDateGrouping(const std::string& timestamp);

    static foundation::Date dateOfTimestamp(const std::string& timestamp);
};
