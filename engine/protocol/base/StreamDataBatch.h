#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace protocol::base {

// Frames of a real-time stream handed to a P2P session for upload. The
// bytes are not owned: they stay valid only during the send call.
class StreamDataBatch {
public:
    struct Frame {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        uint32_t timestamp = 0;    // RTMP ms
        uint32_t messageType = 0;  // RTMP message type: 8 audio, 9 video
    };

    uint32_t count() const { return static_cast<uint32_t>(frames.size()); }

    std::vector<Frame> frames;
};

}  // namespace protocol::base
