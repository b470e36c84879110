#include "platform/ui/Screen.h"

#include "platform/foundation/NotificationCenter.h"

namespace ui {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

void Screen::setSize(Size size) {
    bool wasLandscape = isLandscape();
    size_ = size;
    if (wasLandscape != isLandscape()) {
        foundation::NotificationCenter::defaultCenter().post(kUIApplicationDidChangeStatusBarOrientationNotification,
                                                             this);
    }
}

void Screen::resetForTesting() {
    size_ = kDefaultSize;
    scale_ = 2;
}

double wScale(double n) { return Screen::main().size().width * n / Screen::kDesignSize.width; }

double hScale(double n) { return Screen::main().size().height * n / Screen::kDesignSize.height; }

}  // namespace ui
