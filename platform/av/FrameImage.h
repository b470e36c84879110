#pragma once
#include <memory>

#include "platform/av/VideoFrame.h"

namespace ui {
class Image;
}

namespace av {

// The one place a video picture becomes a view-layer image.
std::shared_ptr<ui::Image> imageFromFrame(const VideoFrame& frame);

}  // namespace av
