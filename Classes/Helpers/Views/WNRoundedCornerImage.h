#pragma once
#include <memory>

#include "platform/ui/Image.h"

// An image redrawn with its corners rounded: same size, at the screen's
// scale, clipped to a rounded rectangle over the whole image.
class WNRoundedCornerImage : public ui::Image {
public:
    WNRoundedCornerImage(const ui::Image& source, double cornerRadius, double scale);

    double cornerRadius() const { return cornerRadius_; }
    const std::string& sourceName() const { return sourceName_; }

private:
    double cornerRadius_;
    std::string sourceName_;
};
