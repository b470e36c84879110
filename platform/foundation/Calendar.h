#pragma once
#include <cstdint>
#include <optional>

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

namespace foundation {

// The fields of a date in one time zone. weekday: 1 Sunday ... 7 Saturday.
struct DateComponents {
    int64_t year = 2000;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int nanosecond = 0;
    int weekday = 0;  // filled by Calendar::components; ignored when building a date
};

// The Gregorian calendar (proleptic) in one time zone.
class Calendar {
public:
    explicit Calendar(TimeZone zone = TimeZone::defaultZone()) : zone_(std::move(zone)) {}

    const TimeZone& timeZone() const { return zone_; }
    void setTimeZone(TimeZone zone) { zone_ = std::move(zone); }

    DateComponents components(Date date) const;
    // nullopt for fields out of range (month 13, 31 April, hour 24 ...).
    std::optional<Date> date(const DateComponents& components) const;
    // The day's number counted from 1 January of year 1 (= 1) in this zone.
    int64_t ordinalityOfDayInEra(Date date) const;
    Date startOfDay(Date date) const;

    static int64_t daysFromCivil(int64_t year, int month, int day);  // days since 1970-01-01
    // Year, month and day of a day counted from 1970-01-01.
    static DateComponents civilFromDays(int64_t days);
    static int daysInMonth(int64_t year, int month);

private:
    TimeZone zone_;
};

}  // namespace foundation
