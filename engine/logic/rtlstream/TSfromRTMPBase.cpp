#include "engine/logic/rtlstream/TSfromRTMPBase.h"

namespace logic::rtlstream {

bool TSfromRTMPBase::initOutput() {
    if (!meta.video && !meta.audio) return false;
    // An unsupported codec writes no tables, yet the output counts as ready.
    muxer_.SetStreams(meta.video.get(), meta.audio.get());
    return true;
}

void TSfromRTMPBase::onVideoFrame() {
    core::media::lib::TsMuxer::Frame frame;
    frame.frameType = videoHeader.frameType;
    frame.compositionTime = videoHeader.compositionTime;
    frame.size = videoFrame.size();
    frame.data = reinterpret_cast<const uint8_t*>(videoFrame.data());
    muxer_.WriteVideoFrame(videoTime, frame);
}

void TSfromRTMPBase::onAudioFrame() {
    core::media::lib::TsMuxer::Frame frame;
    frame.frameType = 1;
    frame.size = audioFrame.size();
    frame.data = reinterpret_cast<const uint8_t*>(audioFrame.data());
    muxer_.WriteAudioFrame(audioTime, frame);
}

}  // namespace logic::rtlstream
