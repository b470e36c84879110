#pragma once
#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from touch-down to lift-off. Locations are kept
// in the coordinates of the root view (window) the touch started in.
class Touch {
public:
    Touch(std::weak_ptr<View> view, Point locationInRoot, double timestamp, int tapCount);

    TouchPhase phase() const { return phase_; }
    // The view the touch started on (the hit-test result).
    View* view() const { return view_.lock().get(); }
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    Point locationInRoot() const { return location_; }
    double timestamp() const { return timestamp_; }
    // Taps at about the same place in quick succession count up from 1.
    int tapCount() const { return tapCount_; }

    // Moves the touch on (by the event source).
    void update(TouchPhase phase, Point locationInRoot, double timestamp);

private:
    std::weak_ptr<View> view_;
    // The root the locations are in; the touched view's root at touch-down.
    std::weak_ptr<View> root_;
    Point location_;
    Point previous_;
    double timestamp_;
    int tapCount_;
    TouchPhase phase_ = TouchPhase::Began;
};

}  // namespace ui
