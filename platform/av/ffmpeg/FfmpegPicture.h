#pragma once
// Private to the decoder module: a picture held as FFmpeg decoded it.
#include <mutex>

#include "platform/av/MediaSource.h"

struct AVFrame;

namespace av {

class FfmpegPicture final : public DecodedPicture {
public:
    // Takes the frame.
    FfmpegPicture(AVFrame* frame, double time);
    ~FfmpegPicture() override;
    FfmpegPicture(const FfmpegPicture&) = delete;
    FfmpegPicture& operator=(const FfmpegPicture&) = delete;

    int width() const override;
    int height() const override;
    const VideoFrame& rgba() const override;

private:
    AVFrame* frame_;
    mutable std::once_flag converted_;
    mutable VideoFrame rgba_;
};

}  // namespace av
