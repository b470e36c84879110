#pragma once
#include <cstddef>
#include <functional>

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

    static void run(double duration, double delay, unsigned options, const Animations& animations,
                    Completion completion);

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
    // Completions scheduled and not yet run.
    static size_t pendingCompletions();
};

}  // namespace ui
