#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

namespace foundation {

class ZoneInfo;

// A time zone: a fixed offset ("GMT", "GMT+08:00") or a named zone of the
// system's zoneinfo ("Asia/Shanghai"). Cheap to copy.
class TimeZone {
public:
    // "GMT"/"UTC", "GMT+8", "GMT+08:00", "GMT-0530" and zoneinfo names;
    // nullopt for anything else.
    static std::optional<TimeZone> named(const std::string& name);
    static TimeZone forSecondsFromGMT(int seconds);
    static TimeZone gmt() { return forSecondsFromGMT(0); }
    // The zone of the machine: TZ, else /etc/localtime, else GMT.
    static TimeZone system();
    // The zone formatters and calendars use unless told otherwise; the
    // system zone until a test sets another.
    static TimeZone defaultZone();
    static void setDefaultZone(std::optional<TimeZone> zone);

    const std::string& name() const { return name_; }
    int secondsFromGMT(Date at) const;
    int secondsFromGMT() const { return secondsFromGMT(Date::now()); }

private:
    TimeZone(std::string name, int fixedOffset, std::shared_ptr<const ZoneInfo> rules);

    std::string name_;
    int fixedOffset_ = 0;
    std::shared_ptr<const ZoneInfo> rules_;  // null for fixed offsets
};

}  // namespace foundation
