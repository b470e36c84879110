#include "apps/demo-service/DemoClock.h"

#include <cmath>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"

namespace demo {

DemoClock::DemoClock() : started_(foundation::Date::now()) {}

DemoClock::DemoClock(foundation::Date startAt)
    : offsetSeconds_(startAt.timeIntervalSince(foundation::Date::now())), started_(startAt) {}

std::optional<foundation::Date> DemoClock::parseInstant(const std::string& text) {
    return foundation::DateFormatter("yyyy-MM-dd'T'HH:mm:ss'Z'", foundation::TimeZone::gmt()).date(text);
}

foundation::Date DemoClock::now() const { return foundation::Date::now().addingTimeInterval(offsetSeconds_); }

int64_t DemoClock::nowMs() const { return std::llround(now().secondsSince1970 * 1000); }

}  // namespace demo
