#pragma once
// Private to the module: the FFmpeg frame behind a DecodedPicture.
extern "C" {
#include <libavutil/frame.h>
}

#include "platform/av/MediaSource.h"

namespace av {

struct DecodedPicture::Frame {
    explicit Frame(AVFrame* taken) : frame(taken) {}
    ~Frame() { av_frame_free(&frame); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    AVFrame* frame;
};

}  // namespace av
