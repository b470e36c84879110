#include "engine/core/media/lib/Adts.h"

#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/media/lib/AacAudioConfig.h"

namespace core::media::lib::adts {
namespace {

using namespace core::common::log_names;
constexpr core::common::LogScope kAdtsLog{"core::media::lib::adts"};

uint8_t IndexFor(uint32_t sampling) {
    if (sampling <= 15) return static_cast<uint8_t>(sampling);
    const int index = SampleIndexOfRate(sampling);
    if (index >= 0) return static_cast<uint8_t>(index);
    kAdtsLog(kLogError, "Invalid sample rate: %d", static_cast<int>(sampling));
    return 15;
}

}  // namespace

Header Init(const AacAudioConfig& config, size_t payloadLength) {
    Header header;
    // Object types above 4 do not fit the 2-bit field; the streams served
    // are AAC LC, so they are written as LC too.
    header.profile = (config.objectType >= 1 && config.objectType <= 4) ? config.objectType - 1 : 1;
    header.samplingFrequencyIndex = IndexFor(config.sampling);
    header.channelConfiguration = config.channels & 0x07;
    header.aacFrameLength = static_cast<uint16_t>((payloadLength + kHeaderSize) & 0x1FFF);
    return header;
}

bool Write(const Header& h, uint8_t* out, size_t capacity) {
    if (capacity < kHeaderSize) return false;
    out[0] = static_cast<uint8_t>(h.syncword >> 4);
    out[1] = static_cast<uint8_t>(((h.syncword & 0x0F) << 4) | (h.id << 3) | (h.layer << 1) | h.protectionAbsent);
    out[2] = static_cast<uint8_t>((h.profile << 6) | (h.samplingFrequencyIndex << 2) | (h.privateBit << 1) |
                                  (h.channelConfiguration >> 2));
    out[3] = static_cast<uint8_t>(((h.channelConfiguration & 0x03) << 6) | (h.originalCopy << 5) | (h.home << 4) |
                                  (h.copyrightIdentificationBit << 3) | (h.copyrightIdentificationStart << 2) |
                                  (h.aacFrameLength >> 11));
    out[4] = static_cast<uint8_t>(h.aacFrameLength >> 3);
    out[5] = static_cast<uint8_t>(((h.aacFrameLength & 0x07) << 5) | (h.adtsBufferFullness >> 6));
    out[6] = static_cast<uint8_t>(((h.adtsBufferFullness & 0x3F) << 2) | h.numberOfRawDataBlocksInFrame);
    return true;
}

}  // namespace core::media::lib::adts
