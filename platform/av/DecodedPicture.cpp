#include "platform/av/DecodedPictureFrame.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace av {
namespace {

VideoFrame convertToRgba(const AVFrame* source, double time) {
    VideoFrame out;
    SwsContext* scaler = sws_getContext(source->width, source->height, static_cast<AVPixelFormat>(source->format),
                                        source->width, source->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                        nullptr, nullptr);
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

DecodedPicture::DecodedPicture(std::unique_ptr<Frame> frame, double time) : frame_(std::move(frame)), time_(time) {}

DecodedPicture::~DecodedPicture() = default;

int DecodedPicture::width() const { return frame_->frame->width; }

int DecodedPicture::height() const { return frame_->frame->height; }

const VideoFrame& DecodedPicture::rgba() const {
    std::call_once(converted_, [this] { rgba_ = convertToRgba(frame_->frame, time_); });
    return rgba_;
}

}  // namespace av
