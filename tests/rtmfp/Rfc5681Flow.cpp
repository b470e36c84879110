#include "tests/rtmfp/Rfc5681Flow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rtmfptest {

namespace {

constexpr std::uint32_t initial_window = 3;
constexpr std::uint32_t slow_start_step = 2;
constexpr std::uint32_t skips_for_loss = 3;
constexpr double shortest_rto_s = 0.25;
constexpr double longest_rto_s = 10.0;
constexpr double backoff = 1.5;
constexpr std::uint32_t ack_size = 40;

Datagram numbered(std::uint32_t size, int flow, std::uint64_t first, std::uint64_t second = 0) {
    Datagram d;
    d.bytes.resize(2 * sizeof(std::uint64_t));
    std::memcpy(d.bytes.data(), &first, sizeof first);
    std::memcpy(d.bytes.data() + sizeof first, &second, sizeof second);
    d.size = size;
    d.flow = flow;
    return d;
}

std::uint64_t number(const Datagram& d, int which) {
    std::uint64_t n = 0;
    std::memcpy(&n, d.bytes.data() + which * sizeof n, sizeof n);
    return n;
}

}  // namespace

Rfc5681Flow::Rfc5681Flow(EventClock& clock, int tally_flow, std::uint32_t packet_size)
    : clock_(clock), tally_flow_(tally_flow), packet_size_(packet_size), window_(initial_window) {}

void Rfc5681Flow::start(std::uint64_t packets) {
    total_ = packets;
    pump();
}

void Rfc5681Flow::pump() {
    while (flight_.size() < window_) {
        if (!lost_.empty()) {
            const std::uint64_t sequence = *lost_.begin();
            lost_.erase(lost_.begin());
            send_packet(sequence, true);
        } else if (next_new_ <= total_) {
            send_packet(next_new_++, false);
        } else {
            return;
        }
    }
}

void Rfc5681Flow::send_packet(std::uint64_t sequence, bool resent) {
    ++sent_count_;
    flight_[sent_count_] = in_flight{sequence, clock_.now_ns(), 0, resent};
    order_of_[sequence] = sent_count_;
    if (!timer_armed_) arm_timer();
    send_data(numbered(packet_size_, tally_flow_, sequence));
}

void Rfc5681Flow::receive_data(Datagram&& d) {
    const std::uint64_t sequence = number(d, 0);
    if (sequence > received_through_) received_beyond_.insert(sequence);
    while (!received_beyond_.empty() && *received_beyond_.begin() == received_through_ + 1) {
        received_beyond_.erase(received_beyond_.begin());
        ++received_through_;
    }
    send_ack(numbered(ack_size, tally_flow_, received_through_, sequence));
}

void Rfc5681Flow::receive_ack(Datagram&& d) {
    const std::uint64_t cumulative = number(d, 0);
    const std::uint64_t sequence = number(d, 1);
    std::uint64_t newly = 0;
    std::uint64_t newest_order = 0;
    auto take = [&](std::uint64_t s) {
        if (s <= cumulative_ || !acknowledged_.insert(s).second) return;
        ++newly;
        lost_.erase(s);
        auto order = order_of_.find(s);
        if (order == order_of_.end()) return;
        auto sent = flight_.find(order->second);
        if (!sent->second.resent) sample(clock_.now_ns() - sent->second.sent_ns);
        newest_order = std::max(newest_order, order->second);
        flight_.erase(sent);
        order_of_.erase(order);
    };
    for (std::uint64_t s = cumulative_ + 1; s <= cumulative; ++s) take(s);
    take(sequence);
    if (cumulative > cumulative_) {
        cumulative_ = cumulative;
        acknowledged_.erase(acknowledged_.begin(), acknowledged_.upper_bound(cumulative_));
    }
    grow(newly);
    if (newest_order != 0) {
        count_skipped(newest_order, sequence);
        timer_armed_ = false;
        ++timer_generation_;
        if (!flight_.empty()) arm_timer();
    }
    pump();
}

void Rfc5681Flow::grow(std::uint64_t acknowledged) {
    if (acknowledged == 0) return;
    if (window_ < threshold_) {
        window_ += static_cast<std::uint32_t>(std::min<std::uint64_t>(acknowledged, slow_start_step));
        return;
    }
    acknowledged_toward_growth_ += static_cast<std::uint32_t>(acknowledged);
    if (acknowledged_toward_growth_ >= window_) {
        acknowledged_toward_growth_ -= window_;
        ++window_;
    }
}

// Only packets sent before the newest one acknowledged, and below it, count
// it against them.
void Rfc5681Flow::count_skipped(std::uint64_t newest_order, std::uint64_t sequence) {
    std::vector<std::uint64_t> missed;
    for (auto& [order, sent] : flight_) {
        if (order >= newest_order) break;
        if (sent.sequence < sequence && ++sent.skipped >= skips_for_loss) missed.push_back(order);
    }
    for (std::uint64_t order : missed) {
        on_loss(order);
        const std::uint64_t lost = flight_[order].sequence;
        flight_.erase(order);
        order_of_.erase(lost);
        lost_.insert(lost);
    }
}

void Rfc5681Flow::on_loss(std::uint64_t order) {
    if (order <= recover_) return;
    recover_ = sent_count_;
    threshold_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(flight_.size() / 2), 2);
    window_ = threshold_;
    acknowledged_toward_growth_ = 0;
}

void Rfc5681Flow::sample(std::int64_t rtt_ns) {
    const double rtt = rtt_ns / 1e9;
    if (srtt_s_ < 0) {
        srtt_s_ = rtt;
        rttvar_s_ = rtt / 2;
    } else {
        rttvar_s_ = 0.75 * rttvar_s_ + 0.25 * std::fabs(srtt_s_ - rtt);
        srtt_s_ = 0.875 * srtt_s_ + 0.125 * rtt;
    }
    rto_s_ = std::max(shortest_rto_s, srtt_s_ + 4 * rttvar_s_);
}

void Rfc5681Flow::arm_timer() {
    timer_armed_ = true;
    const std::uint64_t generation = ++timer_generation_;
    clock_.after(static_cast<std::int64_t>(rto_s_ * 1e9), [this, generation] { on_timer(generation); });
}

void Rfc5681Flow::on_timer(std::uint64_t generation) {
    if (generation != timer_generation_) return;
    timer_armed_ = false;
    recover_ = sent_count_;
    threshold_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(flight_.size() / 2), 2);
    window_ = 1;
    acknowledged_toward_growth_ = 0;
    for (auto& [order, sent] : flight_) lost_.insert(sent.sequence);
    flight_.clear();
    order_of_.clear();
    rto_s_ = std::min(rto_s_ * backoff, longest_rto_s);
    pump();
}

}  // namespace rtmfptest
