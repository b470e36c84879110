#pragma once
#include <cstddef>
#include <functional>
#include <optional>

#include "platform/ui/Layer.h"

namespace ui {

// Runs view animations headless: the changes apply at once, and the
// completion runs on the main loop once delay + duration seconds have passed
// on the process clock (virtual in tests), as if the animation had played.
// A view moved inside a block keeps the move so that a drawing in between
// shows it on its way (View::presentationFrame).
class Animator {
public:
    using Animations = std::function<void()>;
    using Completion = std::function<void(bool finished)>;

    // A spring makes the moves of the block settle by it (the curve bits
    // then do not shape them).
    static void run(double duration, double delay, unsigned options, const Animations& animations,
                    Completion completion, std::optional<SpringTiming> spring = std::nullopt);

    static bool enabled();
    static void setEnabled(bool enabled);
    // True while an animation block with animations on is running; seconds.
    static bool isInsideAnimationBlock();
    static double currentDuration();
    static double currentDelay();
    // The AnimationOption bits of the running block.
    static unsigned currentOptions();
    // How far along an animation with these options is shown, 0..1, at this
    // share of its duration: the curve bits pick ease-in-ease-out (the
    // default), ease-in, ease-out or linear.
    static double timing(unsigned options, double progress);
    // How far a spring move of this duration is shown at this share of it:
    // 0 at the start, exactly 1 from the end on, past 1 while it overshoots.
    // The spring's stiffness is chosen so that it has settled to a
    // thousandth of the distance when the duration is over.
    static double springTiming(const SpringTiming& spring, double duration, double progress);
    // How far a keyframe group is along now, 0..1, after its timing curve.
    // The share of duration gone since beginTime; within a rounding error of
    // a whole number it is that number.
    static double elapsedShare(double beginTime, double duration);
    static double groupProgress(const AnimationGroup& group);
    // The point this far along the path's length (not its parameter), so
    // that a view following it moves at an even speed.
    static Point pathPoint(const AnimationGroup::Path& path, double fraction);
    // The ramp's value now, inside its group.
    static double rampValue(const AnimationGroup::Ramp& ramp, const AnimationGroup& group);
    // The spring of the running block, if it is a spring block.
    static std::optional<SpringTiming> currentSpring();
    // Completions scheduled and not yet run.
    static size_t pendingCompletions();
};

}  // namespace ui
