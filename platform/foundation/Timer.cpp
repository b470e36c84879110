#include "platform/foundation/Timer.h"

namespace foundation {

Timer::Timer(TimeInterval interval, bool repeats, Action action, std::any userInfo)
    : interval_(interval), repeats_(repeats), action_(std::move(action)), userInfo_(std::move(userInfo)) {}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::create(TimeInterval interval, bool repeats, Action action, std::any userInfo) {
    return std::shared_ptr<Timer>(new Timer(interval, repeats, std::move(action), std::move(userInfo)));
}

std::shared_ptr<Timer> Timer::scheduled(TimeInterval interval, bool repeats, Action action, std::any userInfo) {
    auto timer = create(interval, repeats, std::move(action), std::move(userInfo));
    timer->schedule();
    return timer;
}

void Timer::schedule(RunLoop& loop) {
    std::lock_guard lock(mutex_);
    if (!valid_ || loop_) return;
    loop_ = &loop;
    retainedByLoop_ = shared_from_this();
    std::weak_ptr<Timer> weak = retainedByLoop_;
    auto tick = [weak] {
        if (auto self = weak.lock()) self->onFire();
    };
    id_ = repeats_ ? loop.every(interval_, tick) : loop.after(interval_, tick);
}

void Timer::onFire() {
    auto keepAlive = shared_from_this();
    if (!isValid()) return;
    if (!repeats_) invalidate();
    if (action_) action_(*this);
}

void Timer::fire() {
    auto keepAlive = shared_from_this();
    if (!isValid()) return;
    if (action_) action_(*this);
    if (!repeats_) invalidate();
}

void Timer::invalidate() {
    std::shared_ptr<Timer> release;
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    valid_ = false;
    if (loop_) loop_->cancel(id_);
    release = std::move(retainedByLoop_);
}

bool Timer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

double Timer::fireDate() const {
    std::lock_guard lock(mutex_);
    if (!valid_ || !loop_) return 0;
    auto due = loop_->fireTime(id_);
    if (!due) return 0;
    return Clock::wallSeconds() + (*due - Clock::nowSeconds());
}

void Timer::setFireDate(double secondsSince1970) {
    std::lock_guard lock(mutex_);
    if (!valid_ || !loop_) return;
    loop_->reschedule(id_, secondsSince1970 - Clock::wallSeconds());
}

}  // namespace foundation
