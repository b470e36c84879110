#pragma once
#include <cstdint>
#include <string>

namespace core::media::lib {

// The stream's audio description, from the RTMP metadata and the AAC
// sequence header.
struct AacAudioConfig {
    static constexpr uint32_t kSamplingUnset = 16;

    std::string codecName;
    bool isAac = false;
    uint32_t objectType = 0;  // 0: unknown
    // 0..15 a sampling-frequency index, 16 unset, above 16 a rate in Hz.
    uint32_t sampling = kSamplingUnset;
    uint32_t sampleSize = 0;
    uint32_t channels = 0;
    double startOffset = 0.0;  // seconds added to audio timestamps
    std::string raw;

    uint32_t GetSampleRate() const;
    uint32_t GetChannelCount() const;
    // Fills the fields from AAC configuration bytes; false when they are
    // too short.
    bool ParseRaw(const uint8_t* data, size_t length);
};

// The rate of a sampling-frequency index, 0 for the reserved ones.
uint32_t SampleRateOfIndex(uint32_t index);
// The index of an exact rate, -1 when the table has no such rate.
int SampleIndexOfRate(uint32_t rate);

}  // namespace core::media::lib
