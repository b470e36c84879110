#include "engine/core/rtl/RTPPortResourcePool.h"

#include <algorithm>

#include "engine/core/common/LogScope.h"

namespace core::entrance::rtl {
namespace {

using namespace core::common::log_names;

constexpr common::LogScope kRTPPortResourcePoolLog("core::entrance::rtl::RTPPortResourcePool");

}  // namespace

RTPPortResourcePool::RTPPortResourcePool() : taken_(kEndPort - kLowestPort, 0) {}

bool RTPPortResourcePool::IsTaken(uint32_t port) const {
    return port >= kLowestPort && port < kEndPort && taken_[port - kLowestPort] != 0;
}

uint32_t RTPPortResourcePool::TakenCount() const {
    return static_cast<uint32_t>(std::count(taken_.begin(), taken_.end(), 1));
}

void RTPPortResourcePool::Mark(uint32_t port, bool taken) {
    if (port >= kLowestPort && port < kEndPort) taken_[port - kLowestPort] = taken ? 1 : 0;
}

bool RTPPortResourcePool::TryPair(uint32_t port, const PairBinder& bind) const {
    return port + 1 < kEndPort && !IsTaken(port) && !IsTaken(port + 1) && bind(static_cast<uint16_t>(port));
}

uint16_t RTPPortResourcePool::Assign(const PairBinder& bind) {
    if (next_ % 2 != 0) ++next_;
    const uint32_t start = next_;
    bool found = false;
    for (; next_ < kEndPort && !found; next_ += 2) found = TryPair(next_, bind);
    if (!found) {
        for (next_ = kLowestPort; next_ < start && !found; next_ += 2) found = TryPair(next_, bind);
    }
    if (!found) return 0;
    // The loop stepped past the pair; the next search steps over it again.
    next_ -= 2;
    Mark(next_, true);
    Mark(next_ + 1, true);
    kRTPPortResourcePoolLog(kLogInfo, "Assign paired RTCP port in %d", static_cast<int>(next_ + 1));
    return static_cast<uint16_t>(next_);
}

void RTPPortResourcePool::Release(uint32_t rtpPort, uint32_t rtcpPort) {
    Mark(rtpPort, false);
    Mark(rtcpPort, false);
}

}  // namespace core::entrance::rtl
