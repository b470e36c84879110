#pragma once
#include <cstdint>

namespace av {

// A point or length on a media timeline, as value / timescale seconds, with
// flags for times that are not numbers: not known at all (invalid), or
// known to have no end (indefinite, the duration of a live stream).
struct MediaTime {
    enum Flags : uint32_t { Valid = 1, PositiveInfinity = 4, Indefinite = 16 };
    static constexpr int32_t kNanoscale = 1000000000;

    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;

    static MediaTime invalid() { return {}; }
    static MediaTime indefinite() { return {0, 0, Valid | Indefinite}; }
    static MediaTime zero() { return {0, 1, Valid}; }
    // NaN gives an invalid time and an infinite value an indefinite one.
    static MediaTime fromSeconds(double seconds, int32_t timescale = kNanoscale);

    bool isValid() const { return flags & Valid; }
    bool isIndefinite() const { return flags & Indefinite; }
    bool isNumeric() const { return isValid() && !(flags & (Indefinite | PositiveInfinity)); }
    // NaN unless numeric.
    double seconds() const;

    bool operator==(const MediaTime&) const = default;
};

// A stretch of the timeline in seconds, as loaded time ranges report it.
struct TimeRange {
    double start = 0;
    double duration = 0;
    double end() const { return start + duration; }
    bool operator==(const TimeRange&) const = default;
};

}  // namespace av
