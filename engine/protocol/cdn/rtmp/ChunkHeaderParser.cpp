#include "engine/protocol/cdn/rtmp/ChunkHeaderParser.h"

#include <algorithm>

#include "engine/core/common/LogScope.h"
#include "engine/protocol/cdn/rtmp/RTMPCodecFail.h"

namespace protocol::cdn::rtmp {
namespace {

constexpr core::common::LogScope kChunkHeaderParserLog("RTMP_IMPL");
constexpr size_t kMessageHeaderSize[4] = {11, 7, 3, 0};

uint32_t ReadBigEndian24(const uint8_t* at) {
    return (static_cast<uint32_t>(at[0]) << 16) | (static_cast<uint32_t>(at[1]) << 8) | at[2];
}

uint32_t ReadBigEndian32(const uint8_t* at) { return (static_cast<uint32_t>(at[0]) << 24) | ReadBigEndian24(at + 1); }

uint32_t ReadLittleEndian32(const uint8_t* at) {
    return at[0] | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

}  // namespace

ChunkHeaderParser::ChunkHeaderParser(const uint8_t* data, size_t available, uint32_t chunkSize)
    : data_(data), available_(available), chunkSize_(chunkSize) {
    if (available == 0) return;
    headerType_ = data[0] >> 6;
    const uint32_t idField = data[0] & 0x3F;
    if (idField == 0) {
        headerBytes_ = 2;
        if (available < 2) return;
        chunkStreamId_ = data[1] + 64u;
    } else if (idField == 1) {
        headerBytes_ = 3;
        if (available < 3) return;
        chunkStreamId_ = data[1] + data[2] * 256u + 64u;
    } else {
        headerBytes_ = 1;
        chunkStreamId_ = idField;
    }
    complete_ = available >= headerBytes_ + kMessageHeaderSize[headerType_];
}

uint32_t ChunkHeaderParser::BasicHeaderSize(uint32_t chunkStreamId) {
    if (chunkStreamId <= 63) return 1;
    return chunkStreamId <= 319 ? 2 : 3;
}

uint32_t ChunkHeaderParser::ReadTimestampField(size_t& position) {
    uint32_t value = ReadBigEndian24(data_ + position);
    position += 3;
    return value;
}

void ChunkHeaderParser::Parse(ChunkStream& stream) {
    if (!complete_) return;
    if (headerType_ != 0 && !stream.started) throw RTMPCodecFail();
    // A chunk size of 0 would never finish a message.
    if (chunkSize_ == 0) throw RTMPCodecFail();

    // Everything is read into locals first, so a header whose extended
    // timestamp is still missing changes nothing.
    size_t position = headerBytes_;
    uint32_t field = 0;
    uint32_t length = stream.messageLength;
    uint8_t typeId = stream.typeId;
    uint32_t messageStreamId = stream.messageStreamId;
    if (headerType_ <= 2) field = ReadTimestampField(position);
    if (headerType_ <= 1) {
        length = ReadBigEndian24(data_ + position);
        typeId = data_[position + 3];
        position += 4;
    }
    if (headerType_ == 0) {
        messageStreamId = ReadLittleEndian32(data_ + position);
        position += 4;
    }
    if (headerType_ <= 2 && field == kExtendedTimestamp) {
        if (available_ < position + 4) {
            complete_ = false;
            return;
        }
        field = ReadBigEndian32(data_ + position);
        position += 4;
    }

    if (headerType_ <= 2 && stream.remaining != 0) {
        kChunkHeaderParserLog(core::common::kLogWarning, "Begin a new packet has %d bytes with still %d bytes left!",
                              static_cast<int>(length), static_cast<int>(stream.remaining));
    }
    switch (headerType_) {
        case 0:
            stream.started = true;
            stream.timestamp = field;
            stream.timestampDelta = field;
            stream.messageStreamId = messageStreamId;
            break;
        case 1:
        case 2:
            stream.timestampDelta = field;
            stream.timestamp += field;
            break;
        default: break;
    }
    stream.messageLength = length;
    stream.typeId = typeId;
    if (headerType_ <= 2) {
        stream.remaining = length;
    } else if (stream.remaining == 0) {
        stream.timestamp += stream.timestampDelta;
        stream.remaining = length;
    }

    stream.chunkPayload = std::min(stream.remaining, chunkSize_);
    stream.chunkExtent = static_cast<uint32_t>(position) + stream.chunkPayload;
    stream.remaining -= stream.chunkPayload;
    stream.payloadPosition = position;
    headerBytes_ = std::min<size_t>(available_, stream.chunkExtent);
    complete_ = true;
}

uint32_t ChunkHeaderParser::ReadAhead(const ChunkStream& stream) const {
    const uint32_t restOfChunk = stream.chunkExtent - static_cast<uint32_t>(headerBytes_);
    const uint32_t furtherChunks = chunkSize_ == 0 ? 0 : (stream.remaining + chunkSize_ - 1) / chunkSize_;
    return restOfChunk + stream.remaining + furtherChunks * BasicHeaderSize(chunkStreamId_);
}

}  // namespace protocol::cdn::rtmp
