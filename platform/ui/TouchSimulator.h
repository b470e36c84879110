#pragma once
#include <map>
#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {

class Touch;
class View;

// Fires touches at a view tree as a finger would, through the application's
// sendEvent: points are in the root view's coordinates (the window's), the
// touched view is found by hit testing. On the virtual clock, multi-step
// gestures move time forward between steps (running due timers), so
// velocities and long presses come out as on a device; on the real clock
// all steps share one time.
class TouchSimulator {
public:
    explicit TouchSimulator(std::shared_ptr<View> root);

    // Down and up at the point; returns false when no view takes the touch.
    // Taps within kTapInterval seconds at about one place count up tapCount.
    bool tap(Point point);
    bool doubleTap(Point point);
    // The finger stays down `seconds`, then lifts.
    bool longPress(Point point, double seconds = 0.6);
    // Down at from, `steps` moves to to over `seconds`, up at to.
    bool drag(Point from, Point to, int steps = 10, double seconds = 0.25);
    // A fast stroke (0.1 s).
    bool swipe(Point from, Point to) { return drag(from, to, 5, 0.1); }
    // Two fingers about center, from startSpread to endSpread points apart.
    bool pinch(Point center, double startSpread, double endSpread, int steps = 10, double seconds = 0.25);

    // Finger by finger: touchDown returns a finger id, or -1 when no view is hit.
    int touchDown(Point point);
    void moveTo(int finger, Point point);
    void touchUp(int finger);
    void cancel(int finger);
    // The view a touch at the point would land on.
    View* hitTest(Point point) const;

    static constexpr double kTapInterval = 0.35;

private:
    void send();
    void wait(double seconds);
    void forget(int finger);

    std::shared_ptr<View> root_;
    std::map<int, std::shared_ptr<Touch>> fingers_;
    int nextFinger_ = 1;
    Point lastTapPoint_;
    double lastTapTime_ = -1;
    int tapCount_ = 0;
};

}  // namespace ui
