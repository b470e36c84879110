#include "platform/ui/ScrollViewMotion.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace ui {

ScrollViewMotion::~ScrollViewMotion() { stop(); }

void ScrollViewMotion::start(Kind kind, Point from, Point to, double duration, Step step, Finish finish) {
    stop();
    kind_ = kind;
    from_ = from;
    to_ = to;
    duration_ = std::max(duration, 0.0);
    startTime_ = foundation::Clock::nowSeconds();
    step_ = std::move(step);
    finish_ = std::move(finish);
    scheduleStep();
}

void ScrollViewMotion::stop() {
    ++generation_;
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
}

void ScrollViewMotion::scheduleStep() {
    timer_ = foundation::RunLoop::main().after(kStepInterval, [this] { runStep(); });
}

void ScrollViewMotion::runStep() {
    timer_ = 0;
    double elapsed = foundation::Clock::nowSeconds() - startTime_;
    double fraction = duration_ > 0 ? std::min(elapsed / duration_, 1.0) : 1.0;
    double p = progressAt(fraction);
    Point offset{from_.x + (to_.x - from_.x) * p, from_.y + (to_.y - from_.y) * p};
    if (fraction >= 1) offset = to_;
    // The step may start a new motion or stop this one; only continue when
    // it did neither.
    uint64_t generation = generation_;
    Step step = step_;
    step(offset);
    if (generation != generation_) return;
    if (fraction < 1) {
        scheduleStep();
        return;
    }
    Finish finish = std::move(finish_);
    finish_ = nullptr;
    if (finish) finish();
}

double ScrollViewMotion::progressAt(double t) const {
    if (kind_ == Kind::Deceleration) return 1 - (1 - t) * (1 - t);  // constant deceleration
    return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);         // ease in and out
}

}  // namespace ui
