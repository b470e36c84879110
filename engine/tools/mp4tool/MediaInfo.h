#pragma once
#include <cstdint>

namespace tools::mp4tool {

// Description of one track; also the caller's hint (picture size and
// duration from the playlist) to the MP4 writer.
class MediaInfo {
public:
    virtual ~MediaInfo() = default;

    bool present = false;  // the track has produced its description
    int32_t width = 0;     // pixels, video only
    int32_t height = 0;
    double duration = 0;     // in `timescale` units
    int32_t timescale = 0;   // units per second: video 1000, audio the sampling rate
    int32_t sampleSize = 0;  // bits per audio sample
    int32_t channels = 0;
};

}  // namespace tools::mp4tool
