#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

bool gEnabled = true;
int gBlockDepth = 0;
double gDuration = 0;
double gDelay = 0;
unsigned gOptions = 0;
std::optional<SpringTiming> gSpring;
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

// One point of a cubic Bézier curve at parameter t.
Point bezierPoint(const AnimationGroup::Path& path, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * path.start.x + b * path.control1.x + c * path.control2.x + d * path.end.x,
            a * path.start.y + b * path.control1.y + c * path.control2.y + d * path.end.y};
}

}  // namespace

void Animator::run(double duration, double delay, unsigned options, const Animations& animations, Completion completion,
                   std::optional<SpringTiming> spring) {
    bool animated = gEnabled && duration > 0;
    const double outerDuration = gDuration, outerDelay = gDelay;
    const unsigned outerOptions = gOptions;
    const auto outerSpring = gSpring;
    if (animated) {
        ++gBlockDepth;
        gDuration = duration;
        gDelay = std::max(delay, 0.0);
        gOptions = options;
        gSpring = spring;
    }
    if (animations) animations();
    if (animated) {
        --gBlockDepth;
        gDuration = outerDuration;
        gDelay = outerDelay;
        gOptions = outerOptions;
        gSpring = outerSpring;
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
        case AnimationOption::CurveEaseIn: return cubicCurve(x, 0.42, 0, 1, 1);
        case AnimationOption::CurveEaseOut: return cubicCurve(x, 0, 0, 0.58, 1);
        case AnimationOption::CurveLinear: return x;
        default: return cubicCurve(x, 0.42, 0, 0.58, 1);
    }
}

// A damped spring released from the start with the given velocity towards
// the end: the distance still to go, y(t), solves y'' + 2ζω·y' + ω²·y = 0
// with y(0) = 1 and y'(0) = -v. ω is picked so that the envelope has
// shrunk to a thousandth at the duration; a ratio of 1 or more settles
// without overshoot (it is taken as critical damping).
double Animator::springTiming(const SpringTiming& spring, double duration, double progress) {
    if (progress <= 0) return 0;
    if (progress >= 1 || duration <= 0) return 1;
    constexpr double kUnderdampedSettle = 6.907755;  // ln 1000
    constexpr double kCriticalSettle = 9.233540;     // (1 + x)·e^-x = 1/1000
    const double t = progress * duration, v = spring.initialVelocity;
    const double zeta = std::max(spring.damping, 0.01);
    if (zeta >= 1) {
        const double omega = kCriticalSettle / duration;
        return 1 - std::exp(-omega * t) * (1 + (omega - v) * t);
    }
    const double omega = kUnderdampedSettle / (zeta * duration);
    const double decay = zeta * omega, swing = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-decay * t) * (std::cos(swing * t) + (decay - v) / swing * std::sin(swing * t));
}

// Begin times and the loop's timers are sums of seconds in doubles, so an
// end that is only a rounding error away counts as reached: whoever was told
// that an animation ended then sees its last values.
double Animator::elapsedShare(double beginTime, double duration) {
    constexpr double kRoundingSlack = 1e-9;
    const double share = (foundation::Clock::nowSeconds() - beginTime) / duration;
    const double whole = std::round(share);
    return std::abs(share - whole) < kRoundingSlack ? whole : share;
}

double Animator::groupProgress(const AnimationGroup& group) {
    if (group.duration <= 0) return 1;
    return timing(group.options, elapsedShare(group.beginTime, group.duration));
}

// The curve is cut into short chords; the point is found on the chord where
// the wanted share of the whole length falls.
Point Animator::pathPoint(const AnimationGroup::Path& path, double fraction) {
    constexpr int kChords = 32;
    if (fraction <= 0) return path.start;
    if (fraction >= 1) return path.end;
    Point points[kChords + 1];
    double lengths[kChords + 1] = {0};
    points[0] = path.start;
    for (int i = 1; i <= kChords; ++i) {
        points[i] = bezierPoint(path, double(i) / kChords);
        lengths[i] = lengths[i - 1] + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    }
    const double wanted = fraction * lengths[kChords];
    int i = 1;
    while (i < kChords && lengths[i] < wanted) ++i;
    const double chord = lengths[i] - lengths[i - 1];
    const double share = chord > 0 ? (wanted - lengths[i - 1]) / chord : 0;
    return {points[i - 1].x + (points[i].x - points[i - 1].x) * share,
            points[i - 1].y + (points[i].y - points[i - 1].y) * share};
}

double Animator::rampValue(const AnimationGroup::Ramp& ramp, const AnimationGroup& group) {
    const double time = groupProgress(group) * group.duration;
    const double length = ramp.duration > 0 ? ramp.duration : group.duration - ramp.begin;
    const double share = length > 0 ? std::clamp((time - ramp.begin) / length, 0.0, 1.0) : 1.0;
    return ramp.from + (ramp.to - ramp.from) * share;
}

std::optional<SpringTiming> Animator::currentSpring() { return gBlockDepth > 0 ? gSpring : std::nullopt; }

size_t Animator::pendingCompletions() { return gPending; }

// ---- View's animation entry points

void View::animate(double duration, double delay, unsigned options, Animations animations, Completion completion) {
    Animator::run(duration, delay, options, animations, std::move(completion));
}

void View::animate(double duration, Animations animations, Completion completion) {
    Animator::run(duration, 0, AnimationOption::None, animations, std::move(completion));
}

void View::animateWithSpring(double duration, double delay, double damping, double initialVelocity, unsigned options,
                             Animations animations, Completion completion) {
    Animator::run(duration, delay, options, animations, std::move(completion), SpringTiming{damping, initialVelocity});
}

void View::addAnimation(const std::string& key, AnimationGroup group) {
    static unsigned long long lastSerial = 0;
    group.beginTime = foundation::Clock::nowSeconds();
    group.serial = ++lastSerial;
    auto didFinish = std::move(group.didFinish);
    group.didFinish = nullptr;
    const double duration = std::max(group.duration, 0.0);
    const unsigned long long serial = group.serial;
    layer().addAnimation(key, std::move(group));
    if (!didFinish) return;
    std::weak_ptr<View> weak = weak_from_this();
    foundation::RunLoop::main().after(duration, [weak, key, serial, didFinish = std::move(didFinish)] {
        auto view = weak.lock();
        if (!view) return;
        const auto& running = view->layer().animations();
        auto found = running.find(key);
        if (found != running.end() && found->second.serial == serial) didFinish();
    });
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
