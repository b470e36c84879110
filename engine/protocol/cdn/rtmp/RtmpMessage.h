#pragma once
#include <cstdint>

namespace protocol::cdn::rtmp {

// One outgoing message; the payload is borrowed for the encoding only.
struct RtmpMessage {
    uint32_t timestamp = 0;
    uint32_t messageStreamId = 0;
    uint8_t typeId = 0;
    uint32_t length = 0;
    const uint8_t* payload = nullptr;
};

}  // namespace protocol::cdn::rtmp
