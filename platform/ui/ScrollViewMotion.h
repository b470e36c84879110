#pragma once
#include <cstdint>
#include <functional>

#include "platform/ui/Geometry.h"

namespace ui {

// A timed move of a scroll view's content offset on the main loop (an
// animated scroll or a deceleration). It steps about 60 times a second on the
// process clock, so tests drive it with the virtual clock.
class ScrollViewMotion {
public:
    enum class Kind { Animation, Deceleration };
    using Step = std::function<void(Point offset)>;
    using Finish = std::function<void()>;

    ScrollViewMotion() = default;
    ~ScrollViewMotion();
    ScrollViewMotion(const ScrollViewMotion&) = delete;
    ScrollViewMotion& operator=(const ScrollViewMotion&) = delete;

    // Replaces any running motion (without finishing it). step gets every
    // intermediate offset and the final one; finish runs after the last step.
    void start(Kind kind, Point from, Point to, double duration, Step step, Finish finish);
    // Stops where it is; finish is not called.
    void stop();
    bool isRunning() const { return timer_ != 0; }
    Kind kind() const { return kind_; }

    static constexpr double kStepInterval = 1.0 / 60;

private:
    void scheduleStep();
    void runStep();
    // Fraction of the way done after the given fraction of the time.
    double progressAt(double timeFraction) const;

    Kind kind_ = Kind::Animation;
    Point from_;
    Point to_;
    double startTime_ = 0;
    double duration_ = 0;
    Step step_;
    Finish finish_;
    uint64_t timer_ = 0;
    // Counts starts and stops, so a step can tell whether its callback
    // replaced or ended the motion.
    uint64_t generation_ = 0;
};

}  // namespace ui
