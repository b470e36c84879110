#include "engine/core/media/lib/AacAudioConfig.h"

#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"

namespace core::media::lib {
namespace {

using namespace core::common::log_names;
constexpr core::common::LogScope kAacAudioConfigLog{"logic::rtlstream::MetadatafromRTMP"};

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
    // Bit fields of the AudioSpecificConfig, most significant bit first.
    size_t bit = 0;
    const auto read = [&](int count) -> int64_t {
        if (bit + static_cast<size_t>(count) > length * 8) return -1;
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit) value = (value << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1);
        return value;
    };
    objectType = static_cast<uint32_t>(read(5));
    if (objectType == kEscapeObjectType) {
        if (length < 3) {
            kAacAudioConfigLog(kLogInfo, "Invalid Audio Specific Config: 31 objtype but only 4 bytes");
            return false;
        }
        objectType = 32 + static_cast<uint32_t>(read(6));
    }
    const auto index = static_cast<uint32_t>(read(4));
    if (index != kExplicitFrequency) {
        sampling = index;
    } else if (const int64_t rate = read(24); rate > static_cast<int64_t>(kSamplingUnset)) {
        sampling = static_cast<uint32_t>(rate);
    }
    // 0 leaves the layout to a program config element: what the metadata
    // said stays.
    const int64_t channelConfiguration = read(4);
    if (channelConfiguration > 0) channels = static_cast<uint32_t>(channelConfiguration);
    return true;
}

}  // namespace core::media::lib
