#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Recognizes numberOfTapsRequired taps of numberOfTouchesRequired fingers.
// A finger that moves more than kAllowableMovement points fails it, and so
// does a wait longer than kTapInterval seconds for the next tap.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kAllowableMovement = 10;
    static constexpr double kTapInterval = 0.35;

    using GestureRecognizer::GestureRecognizer;

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps < 1 ? 1 : taps; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

protected:
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void reset() override;

private:
    void fail();

    int tapsRequired_ = 1;
    int touchesRequired_ = 1;
    int taps_ = 0;
    int fingersDown_ = 0;
    int maxFingers_ = 0;
    Point start_;  // root coordinates of this tap's first finger
    foundation::RunLoop::TimerId waitTimer_ = 0;
};

}  // namespace ui
