#include "engine/protocol/cdn/rtmp/ChunkEncoder.h"

#include <algorithm>
#include <cstring>

#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "engine/protocol/cdn/rtmp/ChunkStream.h"
#include "engine/protocol/cdn/rtmp/RTMPCodecFail.h"

namespace protocol::cdn::rtmp {
namespace {

using namespace core::common::log_names;
constexpr core::common::LogScope kChunkEncoderLog{"protocol::cdn::rtmp::ChunkEncoder"};

constexpr uint32_t kLargestChunkStreamId = 65599;
// A type-0 header at its largest: 3-byte basic header, 11 bytes, 4 bytes of
// extended timestamp.
constexpr size_t kLargestHeader = 18;

void WriteBigEndian24(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 16);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value);
}

}  // namespace

ChunkEncoder::ChunkEncoder(uint32_t chunkSize, uint32_t chunkStreamId, uint8_t headerType)
    : headerType_(headerType & 3), chunkSize_(chunkSize), chunkStreamId_(chunkStreamId) {
    if (chunkStreamId < 2 || chunkStreamId > kLargestChunkStreamId || chunkSize == 0) {
        throw RTMPCodecFail();
    }
    basicHeaderSize_ = WriteBasicHeader(basicHeader_, headerType_);
}

size_t ChunkEncoder::WriteBasicHeader(uint8_t* at, uint8_t headerType) const {
    const uint8_t typeBits = static_cast<uint8_t>(headerType << 6);
    if (chunkStreamId_ <= 63) {
        at[0] = typeBits | static_cast<uint8_t>(chunkStreamId_);
        return 1;
    }
    const uint32_t offset = chunkStreamId_ - 64;
    if (chunkStreamId_ <= 319) {
        at[0] = typeBits;
        at[1] = static_cast<uint8_t>(offset);
        return 2;
    }
    at[0] = typeBits | 1;
    at[1] = static_cast<uint8_t>(offset & 0xFF);
    at[2] = static_cast<uint8_t>(offset >> 8);
    return 3;
}

size_t ChunkEncoder::WriteMessageHeader(uint8_t* at, const RtmpMessage& message) const {
    if (headerType_ == 3) return 0;
    const bool extended = message.timestamp >= kExtendedTimestamp;
    uint8_t* cursor = at;
    WriteBigEndian24(cursor, extended ? kExtendedTimestamp : message.timestamp);
    cursor += 3;
    if (headerType_ <= 1) {
        WriteBigEndian24(cursor, message.length);
        cursor[3] = message.typeId;
        cursor += 4;
    }
    if (headerType_ == 0) {
        for (int i = 0; i < 4; ++i) cursor[i] = static_cast<uint8_t>(message.messageStreamId >> (8 * i));
        cursor += 4;
    }
    if (extended) {
        cursor[0] = static_cast<uint8_t>(message.timestamp >> 24);
        WriteBigEndian24(cursor + 1, message.timestamp);
        cursor += 4;
    }
    return static_cast<size_t>(cursor - at);
}

void ChunkEncoder::Encode(const RtmpMessage& message, std::vector<uint8_t>& output, size_t position) {
    const size_t reserved = position + message.length + (message.length / chunkSize_) * 3 + kLargestHeader;
    if (output.size() < reserved) output.resize(reserved);

    uint8_t* const begin = output.data() + position;
    uint8_t* cursor = begin;
    std::memcpy(cursor, basicHeader_, basicHeaderSize_);
    cursor += basicHeaderSize_;
    cursor += WriteMessageHeader(cursor, message);

    uint8_t separator[3];
    const size_t separatorSize = WriteBasicHeader(separator, 3);
    const uint8_t* const end = output.data() + output.size();
    for (uint32_t sent = 0; sent < message.length;) {
        const size_t headerSize = sent > 0 ? separatorSize : 0;
        const uint32_t part = std::min(chunkSize_, message.length - sent);
        if (static_cast<size_t>(end - cursor) < headerSize + part) {
            kChunkEncoderLog(kLogError, "ErrorDetect::Operation failed @%s:%d", "encode", __LINE__);
            throw RTMPCodecFail();
        }
        std::memcpy(cursor, separator, headerSize);
        cursor += headerSize;
        std::memcpy(cursor, message.payload + sent, part);
        cursor += part;
        sent += part;
    }
    bytesWritten_ = static_cast<size_t>(cursor - begin);
    output.resize(position + bytesWritten_);
}

}  // namespace protocol::cdn::rtmp
