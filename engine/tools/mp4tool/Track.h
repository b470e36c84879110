#pragma once
#include <vector>

#include "engine/tools/mp4tool/ByteArray.h"
#include "engine/tools/mp4tool/MediaInfo.h"
#include "engine/tools/mp4tool/MediaTag.h"

namespace tools::mp4tool {

// What a parser has gathered of one track, and the MP4 writer's copy of it:
// a plain value handed from the reader to the writer.
struct Track {
    std::vector<MediaTag> samples;  // in decode order
    MediaInfo info;
    // The decoder configuration: an AudioSpecificConfig for AAC, an
    // AVCDecoderConfigurationRecord for H.264; empty until the stream gave one.
    ByteArray config;
};

}  // namespace tools::mp4tool
