#include "platform/av/FrameImage.h"

#include "platform/ui/Image.h"

namespace av {

std::shared_ptr<ui::Image> imageFromFrame(const VideoFrame& frame) {
    return ui::Image::fromPixels(frame.width, frame.height, frame.rgba);
}

}  // namespace av
