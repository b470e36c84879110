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

    foundation::Date now() const;
    int64_t nowMs() const;
    // What the clock read when the service started.
    foundation::Date started() const { return started_; }

private:
    double offsetSeconds_ = 0;  // this clock less the machine's
    foundation::Date started_;
};

}  // namespace demo
