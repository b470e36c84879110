#pragma once
#include <streambuf>

#include "engine/core/media/lib/TsMuxer.h"
#include "engine/logic/rtlstream/MediafromRTMPBase.h"

namespace logic::rtlstream {

// Writes the elementary frames of an RTMP stream as an MPEG transport
// stream into a stream buffer.
class TSfromRTMPBase : public MediafromRTMPBase {
public:
    explicit TSfromRTMPBase(std::streambuf* output) : muxer_(output) {}

protected:
    bool initOutput() override;
    void onAudioFrame() override;
    void onVideoFrame() override;

    const core::media::lib::TsMuxer& Muxer() const { return muxer_; }

private:
    core::media::lib::TsMuxer muxer_;
};

}  // namespace logic::rtlstream
