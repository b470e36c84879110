#pragma once
#include <memory>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace ui {

// A running move of a view's centre from where it showed to where its
// model now is; the times are on the process clock, in seconds.
struct PositionAnimation {
    Point from;
    double beginTime = 0;
    double duration = 0;
    unsigned options = 0;  // AnimationOption bits
};

// The drawing style of a view's backing layer: corners, border, shadow and
// clipping. A headless tree draws nothing, so these are values that pages set
// and tests and the dump read back.
class Layer {
public:
    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor = Color::blackColor();
    Color shadowColor = Color::blackColor();
    double shadowOpacity = 0;  // 0..1; no shadow shows while 0
    Size shadowOffset{0, -3};
    double shadowRadius = 3;
    // Clips sublayers (and so subviews) to the bounds, rounded by cornerRadius.
    bool masksToBounds = false;
    // A layer whose shape cuts out what shows of this one (null: none). Its
    // frame is in this layer's coordinates.
    std::shared_ptr<Layer> mask;
    Rect frame;
    // Rounds only some corners of a mask path: bit 0 top-left, 1 top-right,
    // 2 bottom-left, 3 bottom-right.
    unsigned maskedCorners = 0xF;
    // Set by an animated move; the view shows on its way until it ends.
    std::optional<PositionAnimation> positionAnimation;

    // The view then shows where its model is at once; a pending completion
    // still runs at its time.
    void removeAllAnimations() { positionAnimation.reset(); }
};

}  // namespace ui
