#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace ui {

// How a spring settles: damping ratio 1 comes to rest without overshoot,
// lower ones swing past the end first; the initial velocity is in whole
// distances per second.
struct SpringTiming {
    double damping = 1;
    double initialVelocity = 0;
};

// A running move of a view's centre from where it showed to where its
// model now is; the times are on the process clock, in seconds.
struct PositionAnimation {
    Point from;
    double beginTime = 0;
    double duration = 0;
    unsigned options = 0;  // AnimationOption bits
    // A spring move settles by damping instead of following the curve bits.
    std::optional<SpringTiming> spring;
};

// A keyframe group on a layer: the view shows these values while it runs
// and holds their last ones after it ends (fill forwards), without its model
// values (centre, transform, alpha) ever changing. Times inside the group are
// seconds from its start, after the group's own timing curve.
struct AnimationGroup {
    // A move along one cubic Bézier curve at even speed along its length.
    struct Path {
        Point start, control1, control2, end;
    };
    // A value going from one number to another in part of the group.
    struct Ramp {
        double from = 0, to = 1;
        double begin = 0;     // seconds into the group
        double duration = 0;  // seconds; 0: the rest of the group
    };

    double beginTime = 0;           // process clock, seconds; set when added
    unsigned long long serial = 0;  // set when added: tells a replaced group apart
    double duration = 0;            // seconds
    unsigned options = 0;           // AnimationOption curve bits of the whole group
    std::optional<Path> position;
    std::optional<Ramp> scale;    // a uniform scale over the view's transform
    std::optional<Ramp> opacity;  // multiplies the view's alpha
    // Runs on the main loop when the group reaches its end still on the
    // layer; a group removed earlier reports nothing.
    std::function<void()> didFinish;
};

// The drawing style of a view's backing layer: corners, border, shadow and
// clipping. A headless tree draws nothing, so these are values that pages set
// and tests and the dump read back.
class Layer {
public:
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }
    const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& color) { borderColor_ = color; }
    const Color& shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& color) { shadowColor_ = color; }
    // 0..1; no shadow shows while 0.
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity) { shadowOpacity_ = opacity; }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset) { shadowOffset_ = offset; }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius) { shadowRadius_ = radius; }
    // Clips sublayers (and so subviews) to the bounds, rounded by cornerRadius.
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
    // A layer whose shape cuts out what shows of this one (null: none). Its
    // frame is in this layer's coordinates.
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> mask) { mask_ = std::move(mask); }
    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& frame) { frame_ = frame; }
    // Rounds only some corners of a mask path: bit 0 top-left, 1 top-right,
    // 2 bottom-left, 3 bottom-right.
    unsigned maskedCorners() const { return maskedCorners_; }
    void setMaskedCorners(unsigned corners) { maskedCorners_ = corners; }

    // Set by an animated move; the view shows on its way until it ends.
    const std::optional<PositionAnimation>& positionAnimation() const { return positionAnimation_; }
    void setPositionAnimation(std::optional<PositionAnimation> move) { positionAnimation_ = std::move(move); }
    // Keyframe groups by key (View::addAnimation); adding under a key in use
    // replaces the group there.
    const std::map<std::string, AnimationGroup>& animations() const { return animations_; }
    void addAnimation(const std::string& key, AnimationGroup group) { animations_[key] = std::move(group); }

    // The view then shows its model values at once; a pending completion
    // still runs at its time, a removed group reports nothing.
    void removeAllAnimations() {
        positionAnimation_.reset();
        animations_.clear();
    }

private:
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::blackColor();
    Color shadowColor_ = Color::blackColor();
    double shadowOpacity_ = 0;
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    bool masksToBounds_ = false;
    std::shared_ptr<Layer> mask_;
    Rect frame_;
    unsigned maskedCorners_ = 0xF;
    std::optional<PositionAnimation> positionAnimation_;
    std::map<std::string, AnimationGroup> animations_;
};

}  // namespace ui
