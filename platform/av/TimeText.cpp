#include "platform/av/TimeText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace av {
namespace {

// Whole seconds, or 0 for a value no clock text can show; the check comes
// before the cast, which would be undefined for NaN or out-of-range values.
int64_t wholeSeconds(double seconds) {
    constexpr double kLongest = 1e12;  // far past any media length
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= kLongest) return 0;
    return static_cast<int64_t>(std::floor(seconds));
}

}  // namespace

std::string timeTextHHMMSS(double seconds) {
    const int64_t s = wholeSeconds(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s % 3600 / 60), static_cast<long long>(s % 60));
    return text;
}

std::string timeTextMMSS(double seconds) {
    const int64_t rest = wholeSeconds(seconds) % 3600;
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(rest / 60),
                  static_cast<long long>(rest % 60));
    return text;
}

}  // namespace av
