#pragma once
#include "platform/ui/Geometry.h"

namespace ui {
class ImageView;
}

// Measures of the main screen, and a quick rotation of an image view.
class ScreenTool {
public:
    // Height of the status bar, points.
    static constexpr double kStatusBarHeight = 20;
    static constexpr double kRotationDuration = 0.2;

    static ui::Size getFullScreenSize();
    static double getScreenScale();
    // The screen less the status bar.
    static ui::Size getScreenSizeWithoutStatusBar();
    // Sets (not adds) a rotation by the angle in degrees, animated.
    static void rotateImageView(ui::ImageView& imageView, double degrees);
};
