#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace protocol::cdn::rtmp {

using PayloadBuffer = std::shared_ptr<std::vector<uint8_t>>;

// A chunk header's timestamp field holds this when the real timestamp
// follows the header in four more bytes.
constexpr uint32_t kExtendedTimestamp = 0xFFFFFF;

// The state of one incoming chunk stream, kept by the RTMP source per chunk
// stream id and updated by ChunkHeaderParser.
struct ChunkStream {
    uint32_t timestamp = 0;        // absolute timestamp of the current message
    uint32_t messageStreamId = 0;  // little-endian on the wire
    uint8_t typeId = 0;
    uint32_t messageLength = 0;
    size_t payloadPosition = 0;   // where the current chunk's payload begins in the read buffer
    bool started = false;         // a type-0 header has been seen
    uint32_t timestampDelta = 0;  // reused by a type-3 chunk that begins a message
    uint32_t chunkExtent = 0;     // header plus payload bytes of the current chunk
    uint32_t chunkPayload = 0;    // payload bytes of the current chunk
    uint32_t remaining = 0;       // message bytes still to come after the current chunk
    PayloadBuffer buffer;         // where the message is assembled
};

}  // namespace protocol::cdn::rtmp
