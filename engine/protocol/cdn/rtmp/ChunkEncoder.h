#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/protocol/cdn/rtmp/RtmpMessage.h"

namespace protocol::cdn::rtmp {

// Splits one outgoing message into chunks of at most chunk size payload
// bytes. Only header type 0 writes a message header; every further chunk
// carries a type-3 basic header alone.
class ChunkEncoder {
public:
    // Throws RTMPCodecFail for a chunk stream id outside 2..65599 or a chunk
    // size of 0.
    ChunkEncoder(uint32_t chunkSize, uint32_t chunkStreamId, uint8_t headerType);

    // Writes the chunks into output from position on and shrinks output to
    // the end of what was written.
    void Encode(const RtmpMessage& message, std::vector<uint8_t>& output, size_t position);

    size_t BytesWritten() const { return bytesWritten_; }

private:
    size_t WriteBasicHeader(uint8_t* at, uint8_t headerType) const;
    size_t WriteMessageHeader(uint8_t* at, const RtmpMessage& message) const;

    uint8_t headerType_;
    uint32_t chunkSize_;
    uint32_t chunkStreamId_;
    uint8_t basicHeader_[3] = {};
    uint8_t basicHeaderSize_ = 0;
    size_t bytesWritten_ = 0;
};

}  // namespace protocol::cdn::rtmp
