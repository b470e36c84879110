#pragma once
#include <string>

#include "engine/tools/mp4tool/MediaInfo.h"
#include "engine/tools/mp4tool/RemuxResult.h"

namespace tools::mp4tool {

// Turns one transport stream segment (H.264 and AAC) into an MP4 file on the
// calling thread: demultiplex, then lay out the file.
class SegmentRemuxer {
public:
    // hint: the playlist's picture width and height and the segment's
    // duration in ms; zeros leave what the stream gives.
    static RemuxResult remux(std::string segment, const MediaInfo& hint = MediaInfo());
};

}  // namespace tools::mp4tool
