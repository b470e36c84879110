#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

namespace demo {

// The service's wall clock: the machine's, or one set to another instant
// when the service starts and running on from there, so a test can see the
// demo at any hour of any day. What the service answers about time reads it:
// "/time", the schedule's today, the live broadcast's start and the CDN's
// live clock. Chat and comment stamps keep the machine's clock, because the
// application reads a chat room's open hours against the device's own.
class DemoClock {
public:
    // The machine's clock.
    DemoClock();
    // A clock that reads startAt now and runs on at the machine's pace.
    explicit DemoClock(foundation::Date startAt);

    // "yyyy-MM-ddTHH:mm:ssZ" (UTC) as a date; nothing for any other text.
    static std::optional<foundation::Date> parseInstant(const std::string& text);

    // The instants the service can serve, 1970-01-01T00:00:00Z to
    // 9999-12-31T23:59:59Z: its answers count Unix seconds and milliseconds
    // that are never negative and write years of four digits.
    static constexpr int64_t kEarliestMs = 0;
    static constexpr int64_t kLatestMs = 253402300799000;
    static constexpr const char* kServedInstants = "1970-01-01T00:00:00Z to 9999-12-31T23:59:59Z";
    static bool serves(foundation::Date instant);
    static bool serves(int64_t unixMs) { return unixMs >= kEarliestMs && unixMs <= kLatestMs; }

    foundation::Date now() const;
    int64_t nowMs() const;
    // What the clock read when the service started.
    foundation::Date started() const { return started_; }

private:
    double offsetSeconds_ = 0;  // this clock less the machine's
    foundation::Date started_;
};

}  // namespace demo
