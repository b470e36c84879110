#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Two fingers moving apart or together: scale is the distance between them
// over the distance when both were down (settable, as a new base); velocity
// is in scale per second. Begins once the distance changes by kHysteresis
// points and ends when a finger lifts.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 4;

    using GestureRecognizer::GestureRecognizer;

    double scale() const { return scale_; }
    void setScale(double scale);
    double velocity() const { return velocity_; }

protected:
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void reset() override;

private:
    double spread() const;

    double startSpread_ = 0;
    double baseSpread_ = 0;  // spread that counts as scale 1
    double scale_ = 1;
    double velocity_ = 0;
    double lastTime_ = 0;
};

}  // namespace ui
