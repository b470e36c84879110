#include "engine/core/media/lib/AacAudioConfig.h"

#include "engine/core/common/Log.h"

namespace core::media::lib {
namespace {

constexpr uint32_t kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
constexpr uint32_t kRateCount = sizeof(kSampleRates) / sizeof(kSampleRates[0]);
constexpr uint32_t kEscapeObjectType = 31;
constexpr uint32_t kExplicitFrequency = 15;

}  // namespace

uint32_t SampleRateOfIndex(uint32_t index) { return index < kRateCount ? kSampleRates[index] : 0; }

int SampleIndexOfRate(uint32_t rate) {
    for (uint32_t i = 0; i < kRateCount; ++i)
        if (kSampleRates[i] == rate) return static_cast<int>(i);
    return -1;
}

uint32_t AacAudioConfig::GetSampleRate() const {
    if (sampling == kSamplingUnset) return 0;
    if (sampling > kSamplingUnset) return sampling;
    return SampleRateOfIndex(sampling);
}

uint32_t AacAudioConfig::GetChannelCount() const {
    if (channels <= 6) return channels;
    return channels == 7 ? 8 : 0;
}

bool AacAudioConfig::ParseRaw(const uint8_t* data, size_t length) {
    if (length < 2) return false;
    codecName = "mp4a";
    isAac = true;
    raw.assign(reinterpret_cast<const char*>(data), length);
    objectType = data[0] >> 3;
    uint32_t index = ((data[0] & 0x07) << 1) | (data[1] >> 7);
    if (objectType == kEscapeObjectType) {
        if (length < 3) {
            core::common::Log::Instance()->Info(
                "logic::rtlstream::MetadatafromRTMP(%d)::Invalid Audio Specific Config: 31 objtype but only 4 bytes",
                __LINE__);
            return false;
        }
        objectType = 32 + (((data[0] & 0x07) << 3) | (data[1] >> 5));
        index = (data[1] >> 1) & 0x0F;
    }
    if (index != kExplicitFrequency) sampling = index;
    return true;
}

}  // namespace core::media::lib
