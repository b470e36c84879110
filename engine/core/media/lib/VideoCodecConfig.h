#pragma once
#include <cstdint>
#include <string>

#include "engine/core/media/lib/AVCDecoderConfigurationRecord.h"

namespace core::media::lib {

// The stream's video description; the AVC kind adds the decoder
// configuration record of its sequence header.
struct VideoCodecConfig {
    virtual ~VideoCodecConfig() = default;

    std::string codecName;
    bool isAvc = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t dataRate = 0;
    double frameRate = 0.0;  // 0: unknown
};

struct AVCVideoCodecConfig : VideoCodecConfig {
    h264::AVCDecoderConfigurationRecord record;
};

}  // namespace core::media::lib
