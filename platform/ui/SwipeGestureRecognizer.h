#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

namespace SwipeDirection {
constexpr unsigned Right = 1 << 0;
constexpr unsigned Left = 1 << 1;
constexpr unsigned Up = 1 << 2;
constexpr unsigned Down = 1 << 3;
}  // namespace SwipeDirection

// A quick straight stroke: recognized once the fingers have gone
// kMinimumDistance points in one of the allowed directions, within
// kMaximumDuration seconds, and at most half as far sideways.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;

    using GestureRecognizer::GestureRecognizer;

    unsigned direction() const { return direction_; }
    void setDirection(unsigned direction) { direction_ = direction; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

protected:
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;

private:
    unsigned direction_ = SwipeDirection::Right;
    int touchesRequired_ = 1;
    Point start_;
    double startTime_ = 0;
};

}  // namespace ui
