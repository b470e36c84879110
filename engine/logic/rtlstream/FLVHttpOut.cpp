#include "engine/logic/rtlstream/FLVHttpOut.h"

#include <string>

#include "engine/core/media/lib/FlvTagHeaders.h"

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
    if (IsVideoId(id) && PassesKeyFrameWait(data, length)) muxer_.WriteVideoTag(timestamp, data, length);
    if (IsAudioId(id)) muxer_.WriteAudioTag(timestamp, data, length);
}

// A client that joins mid-stream would otherwise start with frames that
// refer to pictures it never got: its video waits for a key frame. Sequence
// headers and other non-picture frames always pass.
bool FLVHttpOut::PassesKeyFrameWait(const uint8_t* data, size_t length) {
    using core::media::lib::FlvVideoTagHeader;
    if (keyFrameSeen_ || length == 0) return true;
    const uint8_t frameType = data[0] >> 4;
    if (FlvVideoTagHeader::IsAvcSequenceHeader(data, length) || frameType == FlvVideoTagHeader::kInfoFrame) return true;
    keyFrameSeen_ = frameType == FlvVideoTagHeader::kKeyFrame;
    return keyFrameSeen_;
}

}  // namespace logic::rtlstream
