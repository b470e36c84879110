#pragma once
#include <cstdint>
#include <string>

namespace tools::mp4tool {

// One sample of a track. An audio sample is one raw AAC frame; a video sample
// is one access unit as a run of (32-bit big-endian NAL unit length, NAL unit).
class MediaTag {
public:
    virtual ~MediaTag() = default;

    uint32_t number = 0;    // 1-based place in its track, given by the writer
    bool present = false;   // holds a sample (for the sample being built: it is open)
    bool key = false;       // sync sample: the access unit holds an IDR slice
    int64_t timestamp = 0;  // decode time, ms
    int64_t offset = 0;     // file offset of the bytes, given by the writer
    int64_t size = 0;       // byte count, given by the writer
    std::string data;
};

}  // namespace tools::mp4tool
