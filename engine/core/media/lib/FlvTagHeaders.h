#pragma once
#include <cstdint>

#include "engine/core/media/lib/ByteReader.h"

namespace core::media::lib {

// The header byte(s) of an FLV audio tag body. The caller guarantees the
// bytes: one, two for AAC (sound format 10).
struct FlvAudioTagHeader {
    static constexpr uint8_t kFormatAac = 10;

    uint8_t soundFormat = 0;
    uint8_t soundRate = 0;  // 0..3: 5.5, 11, 22, 44 kHz
    uint8_t soundSize = 0;
    uint8_t soundType = 0;  // 1 stereo
    uint8_t aacPacketType = 0;

    bool Parse(ByteReader& reader);
    static bool IsAacSequenceHeader(const uint8_t* body, size_t length) {
        return length >= 2 && (body[0] >> 4) == kFormatAac && body[1] == 0;
    }
};

// The header of an FLV video tag body: one byte, five for AVC (codec 7).
struct FlvVideoTagHeader {
    static constexpr uint8_t kCodecAvc = 7;
    static constexpr uint8_t kKeyFrame = 1;
    static constexpr uint8_t kInfoFrame = 5;

    uint8_t frameType = 0;
    uint8_t codecId = 0;
    uint8_t avcPacketType = 0;
    int32_t compositionTime = 0;  // milliseconds, signed 24 bits

    bool Parse(ByteReader& reader);
    // The bytes Parse reads for a body starting with firstByte.
    static size_t SizeFor(uint8_t firstByte) { return (firstByte & 0x0F) == kCodecAvc ? 5 : 1; }
    static bool IsAvcSequenceHeader(const uint8_t* body, size_t length) {
        return length >= 2 && (body[0] & 0x0F) == kCodecAvc && body[1] == 0;
    }
};

}  // namespace core::media::lib
