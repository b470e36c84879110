#include "engine/core/media/lib/FlvTagHeaders.h"

namespace core::media::lib {

bool FlvAudioTagHeader::Parse(ByteReader& reader) {
    const uint8_t first = reader.ReadByte();
    soundFormat = first >> 4;
    soundRate = (first >> 2) & 0x03;
    soundSize = (first >> 1) & 0x01;
    soundType = first & 0x01;
    if (soundFormat == kFormatAac) aacPacketType = reader.ReadByte();
    return true;
}

bool FlvVideoTagHeader::Parse(ByteReader& reader) {
    const uint8_t first = reader.ReadByte();
    frameType = first >> 4;
    codecId = first & 0x0F;
    if (codecId != kCodecAvc) return true;
    avcPacketType = reader.ReadByte();
    const uint32_t raw = reader.ReadBigEndian(3);
    compositionTime = static_cast<int32_t>(raw << 8) >> 8;
    return true;
}

}  // namespace core::media::lib
