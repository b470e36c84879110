#include "platform/foundation/Clock.h"

#include <atomic>
#include <cmath>

namespace foundation {
namespace {

using Steady = std::chrono::steady_clock;

const Steady::time_point& origin() {
    static const Steady::time_point start = Steady::now();
    return start;
}

double realWallSeconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

std::atomic<bool> virtualMode{false};
std::atomic<int64_t> virtualNanos{0};
std::atomic<double> virtualWallBase{0};  // wall seconds at virtual time zero

}  // namespace

Clock::Nanos Clock::now() {
    if (virtualMode.load()) return Nanos(virtualNanos.load());
    return std::chrono::duration_cast<Nanos>(Steady::now() - origin());
}

TimeInterval Clock::nowSeconds() { return std::chrono::duration<double>(now()).count(); }

double Clock::wallSeconds() {
    if (!virtualMode.load()) return realWallSeconds();
    return virtualWallBase.load() + std::chrono::duration<double>(now()).count();
}

bool Clock::isVirtual() { return virtualMode.load(); }

void Clock::useVirtual() {
    if (virtualMode.load()) return;
    Nanos current = now();
    virtualNanos.store(current.count());
    virtualWallBase.store(realWallSeconds() - std::chrono::duration<double>(current).count());
    virtualMode.store(true);
}

void Clock::useReal() { virtualMode.store(false); }

void Clock::advanceVirtual(Nanos by) {
    if (virtualMode.load() && by.count() > 0) virtualNanos.fetch_add(by.count());
}

void Clock::setVirtualNow(Nanos at) {
    if (virtualMode.load() && at.count() > virtualNanos.load()) virtualNanos.store(at.count());
}

Clock::Nanos Clock::fromSeconds(TimeInterval seconds) {
    if (!(seconds > 0)) return Nanos(0);
    return Nanos(static_cast<int64_t>(std::llround(seconds * 1e9)));
}

}  // namespace foundation
