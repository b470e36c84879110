#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

bool gEnabled = true;
int gBlockDepth = 0;
double gDuration = 0;
double gDelay = 0;
unsigned gOptions = 0;
size_t gPending = 0;

// One coordinate of a cubic Bezier with end points 0 and 1.
double bezier(double t, double p1, double p2) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

// The curve through control points (x1, y1) and (x2, y2) at x: t found by
// bisection, since x grows with t on every curve used here.
double cubicCurve(double x, double x1, double y1, double x2, double y2) {
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (bezier(mid, x1, x2) < x ? low : high) = mid;
    }
    return bezier((low + high) / 2, y1, y2);
}

}  // namespace

void Animator::run(double duration, double delay, unsigned options, const Animations& animations,
                   Completion completion) {
    bool animated = gEnabled && duration > 0;
    const double outerDuration = gDuration, outerDelay = gDelay;
    const unsigned outerOptions = gOptions;
    if (animated) {
        ++gBlockDepth;
        gDuration = duration;
        gDelay = std::max(delay, 0.0);
        gOptions = options;
    }
    if (animations) animations();
    if (animated) {
        --gBlockDepth;
        gDuration = outerDuration;
        gDelay = outerDelay;
        gOptions = outerOptions;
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

double Animator::currentDelay() { return gBlockDepth > 0 ? gDelay : 0; }

unsigned Animator::currentOptions() { return gBlockDepth > 0 ? gOptions : 0; }

double Animator::timing(unsigned options, double progress) {
    const double x = std::clamp(progress, 0.0, 1.0);
    switch (options & AnimationOption::CurveLinear) {
        case AnimationOption::CurveEaseIn:
            return cubicCurve(x, 0.42, 0, 1, 1);
        case AnimationOption::CurveEaseOut:
            return cubicCurve(x, 0, 0, 0.58, 1);
        case AnimationOption::CurveLinear:
            return x;
        default:
            return cubicCurve(x, 0.42, 0, 0.58, 1);
    }
}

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
