#include "platform/ui/Animator.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

bool gEnabled = true;
int gBlockDepth = 0;
double gDuration = 0;
size_t gPending = 0;

}  // namespace

void Animator::run(double duration, double delay, unsigned options, const Animations& animations,
                   Completion completion) {
    bool animated = gEnabled && duration > 0;
    double outerDuration = gDuration;
    if (animated) {
        ++gBlockDepth;
        gDuration = duration;
    }
    if (animations) animations();
    if (animated) {
        --gBlockDepth;
        gDuration = outerDuration;
    }
    // A repeating animation never finishes, so its completion never runs.
    if (!completion || (animated && (options & AnimationOption::Repeat))) return;
    double wait = animated ? std::max(delay, 0.0) + duration : 0;
    ++gPending;
    foundation::RunLoop::main().after(wait, [completion = std::move(completion)] {
        --gPending;
        completion(true);
    });
}

bool Animator::enabled() { return gEnabled; }

void Animator::setEnabled(bool enabled) { gEnabled = enabled; }

bool Animator::isInsideAnimationBlock() { return gBlockDepth > 0; }

double Animator::currentDuration() { return gBlockDepth > 0 ? gDuration : 0; }

size_t Animator::pendingCompletions() { return gPending; }

// ---- View's animation entry points

void View::animate(double duration, double delay, unsigned options, Animations animations, Completion completion) {
    Animator::run(duration, delay, options, animations, std::move(completion));
}

void View::animate(double duration, Animations animations, Completion completion) {
    Animator::run(duration, 0, AnimationOption::None, animations, std::move(completion));
}

void View::animateWithSpring(double duration, double delay, double damping, double initialVelocity,
                             unsigned options, Animations animations, Completion completion) {
    Animator::run(duration, delay, options, animations, std::move(completion));
}

void View::performWithoutAnimation(const Animations& changes) {
    bool was = Animator::enabled();
    Animator::setEnabled(false);
    if (changes) changes();
    Animator::setEnabled(was);
}

bool View::areAnimationsEnabled() { return Animator::enabled(); }

void View::setAnimationsEnabled(bool enabled) { Animator::setEnabled(enabled); }

}  // namespace ui
