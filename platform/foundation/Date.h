#pragma once
#include <compare>

#include "platform/foundation/Clock.h"

namespace foundation {

// A point in time: seconds since 1970-01-01 00:00 UTC. now() follows the
// process clock, so the virtual clock of tests moves it too.
struct Date {
    double secondsSince1970 = 0;

    static Date now() { return Date{Clock::wallSeconds()}; }
    Date addingTimeInterval(TimeInterval seconds) const { return Date{secondsSince1970 + seconds}; }
    TimeInterval timeIntervalSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }

    auto operator<=>(const Date&) const = default;
};

}  // namespace foundation
