#include "engine/logic/rtlstream/FLVHttpOut.h"

#include <string>

namespace logic::rtlstream {
namespace {

// The AMF0 string "onMetaData": readers take a script tag for the stream's
// metadata only when it starts with this name, and the source hands over the
// value alone.
const std::string kMetadataName("\x02\x00\x0AonMetaData", 13);

}  // namespace

void FLVHttpOut::onMetadata(const uint8_t* data, size_t length) {
    muxer_.WriteHeader(true, true);
    std::string tag = kMetadataName;
    tag.append(reinterpret_cast<const char*>(data), length);
    muxer_.WriteMetadataTag(0, reinterpret_cast<const uint8_t*>(tag.data()), tag.size());
}

void FLVHttpOut::onFrame(const uint8_t* data, size_t length, uint32_t index, uint32_t timestamp) {
    if (!CheckChannelIndex(index)) return;
    const uint32_t id = ChannelIds()[index];
    if (IsVideoId(id)) muxer_.WriteVideoTag(timestamp, data, length);
    if (IsAudioId(id)) muxer_.WriteAudioTag(timestamp, data, length);
}

}  // namespace logic::rtlstream
