#include "Classes/Helpers/Views/UIImageWNUtility.h"

#include <algorithm>

#include "Classes/Helpers/Views/WNRoundedCornerImage.h"
#include "platform/ui/Screen.h"

double UIImageWNUtility::usableCornerRadius(const ui::Image& image, double radius) {
    double shorter = std::min(image.size().width, image.size().height);
    if (radius < 0) return 0;
    if (radius > shorter) return shorter / 2;
    return radius;
}

std::shared_ptr<WNRoundedCornerImage> UIImageWNUtility::roundedCornerImageWithCornerRadius(
    const std::shared_ptr<ui::Image>& image, double radius) {
    if (!image) return nullptr;
    return std::make_shared<WNRoundedCornerImage>(*image, usableCornerRadius(*image, radius),
                                                  ui::Screen::main().scale());
}
