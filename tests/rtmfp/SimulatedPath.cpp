#include "tests/rtmfp/SimulatedPath.h"

#include <algorithm>
#include <memory>

namespace rtmfptest {

LinkLane::LinkLane(EventClock& clock, double rate, std::uint32_t queue, std::int64_t delay_ns)
    : clock_(clock), rate_(rate), queue_(queue), delay_ns_(delay_ns) {}

bool LinkLane::offer(Datagram&& d, Hop next) {
    const std::int64_t now = clock_.now_ns();
    while (!leaving_.empty() && leaving_.front() <= now) leaving_.pop_front();
    if (rate_ > 0 && leaving_.size() >= queue_) {
        ++dropped_[d.flow];
        return false;
    }
    const auto sending_ns = rate_ > 0 ? static_cast<std::int64_t>(d.size * 1e9 / rate_) : 0;
    free_at_ns_ = std::max(now, free_at_ns_) + sending_ns;
    if (rate_ > 0) leaving_.push_back(free_at_ns_);
    departures_[d.flow].push_back({free_at_ns_, d.size});
    auto moving = std::make_shared<Datagram>(std::move(d));
    clock_.at(free_at_ns_ + delay_ns_, [moving, next = std::move(next)] { next(std::move(*moving)); });
    return true;
}

Hop LinkLane::toward(Hop next) {
    return [this, next = std::move(next)](Datagram&& d) { offer(std::move(d), next); };
}

std::uint64_t LinkLane::dropped(int flow) const {
    auto found = dropped_.find(flow);
    return found == dropped_.end() ? 0 : found->second;
}

std::uint64_t LinkLane::carried_between(int flow, std::int64_t from_ns, std::int64_t to_ns) const {
    auto found = departures_.find(flow);
    if (found == departures_.end()) return 0;
    std::uint64_t bytes = 0;
    for (const auto& [left_ns, size] : found->second)
        if (left_ns >= from_ns && left_ns < to_ns) bytes += size;
    return bytes;
}

FarEndSocket::FarEndSocket(EventClock& clock, std::uint32_t capacity, reading r, Hop deliver)
    : clock_(clock), capacity_(capacity), reader_(r), deliver_(std::move(deliver)) {}

void FarEndSocket::arrive(Datagram&& d) {
    if (held_.size() >= capacity_) {
        ++dropped_;
        return;
    }
    held_.push_back(std::move(d));
    if (reading_) return;
    reading_ = true;
    clock_.at(next_read_at(clock_.now_ns()), [this] { read_next(); });
}

std::int64_t FarEndSocket::next_read_at(std::int64_t now_ns) const {
    if (reader_.stall_every_ns == 0) return now_ns;
    const std::int64_t into = now_ns % reader_.stall_every_ns;
    // Each period ends with its stall.
    const std::int64_t stall_starts = reader_.stall_every_ns - reader_.stall_ns;
    return into < stall_starts ? now_ns : now_ns - into + reader_.stall_every_ns;
}

void FarEndSocket::read_next() {
    Datagram d = std::move(held_.front());
    held_.pop_front();
    deliver_(std::move(d));
    if (held_.empty()) {
        reading_ = false;
        return;
    }
    clock_.at(next_read_at(clock_.now_ns() + reader_.read_ns), [this] { read_next(); });
}

}  // namespace rtmfptest
