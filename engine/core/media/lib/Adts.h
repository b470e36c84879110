#pragma once
#include <cstddef>
#include <cstdint>

namespace core::media::lib {
struct AacAudioConfig;
}

namespace core::media::lib::adts {

constexpr size_t kHeaderSize = 7;

// The fixed and variable fields of an ADTS header without CRC.
struct Header {
    uint16_t syncword = 0xFFF;
    uint8_t id = 0;
    uint8_t layer = 0;
    uint8_t protectionAbsent = 1;
    uint8_t profile = 1;
    uint8_t samplingFrequencyIndex = 15;
    uint8_t privateBit = 0;
    uint8_t channelConfiguration = 0;
    uint8_t originalCopy = 0;
    uint8_t home = 0;
    uint8_t copyrightIdentificationBit = 0;
    uint8_t copyrightIdentificationStart = 0;
    uint16_t aacFrameLength = 0;
    uint16_t adtsBufferFullness = 0x7FF;
    uint8_t numberOfRawDataBlocksInFrame = 0;
};

// The header of one AAC frame of payloadLength bytes. An unknown object type
// is taken as AAC LC; a rate outside the table is logged and written as 15.
Header Init(const AacAudioConfig& config, size_t payloadLength);
// False, writing nothing, when capacity is below kHeaderSize.
bool Write(const Header& header, uint8_t* out, size_t capacity);

}  // namespace core::media::lib::adts
