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

bool DemoClock::serves(foundation::Date instant) {
    // Compared as seconds, so that no instant is converted out of range.
    return instant.secondsSince1970 >= kEarliestMs / 1000.0 && instant.secondsSince1970 <= kLatestMs / 1000.0;
}

foundation::Date DemoClock::now() const { return foundation::Date::now().addingTimeInterval(offsetSeconds_); }

int64_t DemoClock::nowMs() const { return std::llround(now().secondsSince1970 * 1000); }

}  // namespace demo
