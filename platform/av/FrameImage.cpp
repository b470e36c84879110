#include "platform/av/FrameImage.h"

#include "platform/ui/Image.h"

namespace av {

// Images of the view layer do not carry pixels yet: the picture keeps the
// frame's size, which is what layouts and tests read from it.
std::shared_ptr<ui::Image> imageFromFrame(const VideoFrame& frame) {
    return std::make_shared<ui::Image>("", ui::Size{double(frame.width), double(frame.height)});
}

}  // namespace av
