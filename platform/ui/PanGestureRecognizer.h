#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Begins when the fingers have moved kHysteresis points from where they
// went down; reports Changed on every move after and ends when they lift.
// Translation counts from the touch-down point; velocity is in points per
// second over the last move.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 10;

    using GestureRecognizer::GestureRecognizer;

    int minimumNumberOfTouches() const { return minimumTouches_; }
    void setMinimumNumberOfTouches(int touches) { minimumTouches_ = touches < 1 ? 1 : touches; }
    int maximumNumberOfTouches() const { return maximumTouches_; }
    void setMaximumNumberOfTouches(int touches) { maximumTouches_ = touches; }

    // In view's coordinates (null: the root's).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    Point velocityInView(const View* view) const;

protected:
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void reset() override;

    // The fingers' centroid in root coordinates.
    Point centroid() const;

private:
    Point toView(Point rootPoint, const View* view) const;

    int minimumTouches_ = 1;
    int maximumTouches_ = 1 << 30;
    Point start_;     // root coordinates
    Point current_;   // root coordinates
    Point velocity_;  // root points per second
    double lastTime_ = 0;
};

}  // namespace ui
