#include "platform/av/ffmpeg/FfmpegPicture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace av {
namespace {

VideoFrame convertToRgba(const AVFrame* source, double time) {
    VideoFrame out;
    SwsContext* scaler =
        sws_getContext(source->width, source->height, static_cast<AVPixelFormat>(source->format), source->width,
                       source->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return out;
    out.width = source->width;
    out.height = source->height;
    out.time = time;
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    uint8_t* planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {out.width * 4, 0, 0, 0};
    sws_scale(scaler, source->data, source->linesize, 0, source->height, planes, strides);
    sws_freeContext(scaler);
    return out;
}

}  // namespace

FfmpegPicture::FfmpegPicture(AVFrame* frame, double time) : DecodedPicture(time), frame_(frame) {}

FfmpegPicture::~FfmpegPicture() { av_frame_free(&frame_); }

int FfmpegPicture::width() const { return frame_->width; }

int FfmpegPicture::height() const { return frame_->height; }

const VideoFrame& FfmpegPicture::rgba() const {
    std::call_once(converted_, [this] { rgba_ = convertToRgba(frame_, time()); });
    return rgba_;
}

}  // namespace av
