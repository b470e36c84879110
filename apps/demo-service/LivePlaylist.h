#pragma once
#include <cstdint>
#include <string>

#include "apps/demo-service/CdnMedia.h"

namespace demo {

// The live stream's engine playlist at a moment: segment n covers the wall
// clock from n × d to (n + 1) × d (d the live segment duration), and the
// playlist lists the newest few segments that are complete, so its window
// and media sequence move on with the clock. The few real segment files are
// cycled (segment n plays file n mod count), with a discontinuity each time
// the cycle starts again.
class LivePlaylist {
public:
    // 20 s of 2 s segments: players stay 10 s behind the live edge (see
    // the scheduler answer's livesftime).
    static constexpr int64_t kWindowSegments = 10;

    // Id of the newest segment complete at nowMs (Unix milliseconds).
    static int64_t newestId(const CdnMedia::LiveStream& live, int64_t nowMs);
    static const CdnMedia::Segment& segmentFor(const CdnMedia::LiveStream& live, int64_t id);

    // Segment URIs are relative to the playlist; otherNodeFolder (ending in
    // "/") is where another node holds the same segments.
    static std::string write(const CdnMedia& media, int64_t nowMs, const std::string& otherNodeFolder);
};

}  // namespace demo
