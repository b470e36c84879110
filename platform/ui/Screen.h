#pragma once
#include "platform/ui/Geometry.h"

namespace ui {

// Posted (object: the screen) when the screen's size changes between
// landscape and portrait.
constexpr const char* kUIApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";

// The device screen: 1024 x 768 points (landscape iPad) unless a test sets
// another size, such as 768 x 1024 for portrait.
class Screen {
public:
    static constexpr Size kDefaultSize{1024, 768};
    // The size the application's layouts are designed against.
    static constexpr Size kDesignSize{1024, 768};

    static Screen& main();

    Rect bounds() const { return {{0, 0}, size_}; }
    Size size() const { return size_; }
    // Pixels per point.
    double scale() const { return scale_; }
    bool isLandscape() const { return size_.width > size_.height; }

    // Changes the size; posts the orientation notification when the
    // orientation flips.
    void setSize(Size size);
    void resetForTesting();

private:
    Size size_ = kDefaultSize;
    double scale_ = 2;
};

// A horizontal design measure: screen width x n / 1024.
double wScale(double n);
// A vertical design measure: screen height x n / 768.
double hScale(double n);

}  // namespace ui
