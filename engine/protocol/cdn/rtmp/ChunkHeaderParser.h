#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/protocol/cdn/rtmp/ChunkStream.h"

namespace protocol::cdn::rtmp {

// One parse of a chunk header over received bytes, in place. The constructor
// reads the basic header; Parse reads the message header into the chunk
// stream's state.
class ChunkHeaderParser {
public:
    ChunkHeaderParser(const uint8_t* data, size_t available, uint32_t chunkSize);

    // Sets complete; throws RTMPCodecFail for a header type 1 to 3 on a chunk
    // stream that has not had a type-0 header.
    void Parse(ChunkStream& stream);

    // The exact number of bytes to read next so that the stream's current
    // message is complete: the rest of this chunk, the message bytes after it
    // and one basic header for each further chunk.
    uint32_t ReadAhead(const ChunkStream& stream) const;

    uint8_t HeaderType() const { return headerType_; }
    uint32_t ChunkStreamId() const { return chunkStreamId_; }
    // The basic header size, then after Parse the header plus payload bytes of
    // the chunk that are present.
    size_t HeaderBytes() const { return headerBytes_; }
    // The whole header was present (and, after Parse, parsed).
    bool Complete() const { return complete_; }

    static uint32_t BasicHeaderSize(uint32_t chunkStreamId);

private:
    // A 3-byte timestamp or delta; the extended form is read by Parse.
    uint32_t ReadTimestampField(size_t& position);

    const uint8_t* data_;
    size_t available_;
    uint32_t chunkSize_;
    uint8_t headerType_ = 0;
    uint32_t chunkStreamId_ = 0;
    size_t headerBytes_ = 0;
    bool complete_ = false;
};

}  // namespace protocol::cdn::rtmp
