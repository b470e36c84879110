#include "platform/av/MediaTime.h"

#include <cmath>
#include <limits>

namespace av {

MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale) {
    if (std::isnan(seconds) || timescale <= 0) return invalid();
    const double scaled = seconds * timescale;
    // A value past what 64 bits hold is as good as no end.
    if (std::isinf(seconds) || std::fabs(scaled) >= 9.2e18) return indefinite();
    return {static_cast<int64_t>(std::llround(scaled)), timescale, Valid};
}

double MediaTime::seconds() const {
    if (!isNumeric()) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(value) / timescale;
}

}  // namespace av
