#include "OpenSession.h"

#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace rtmfplib {

namespace {

constexpr std::int64_t ns_per_ms = 1000000;
// Echoing a timestamp older than this would give the far end a sample
// that no longer says anything about the path.
constexpr std::int64_t echo_give_up_ms = 128001;

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Started once, when the program is loaded.
const std::int64_t stack_clock_start_ns = steady_ns();

std::atomic<std::uint32_t> rtt_log_counter{0};

}  // namespace

const stack_timeouts& stack_timeouts::values() {
    static const stack_timeouts table;
    return table;
}

void fill_sessionless_header(packet_header& header) {
    header.time_critical = false;
    header.time_critical_reverse = false;
    header.has_timestamp_echo = false;
    header.has_timestamp = true;
    header.mode = 3;
    header.timestamp = static_cast<std::uint16_t>((steady_ns() - stack_clock_start_ns) / ns_per_ms / 4);
}

OpenSession::OpenSession(std::uint32_t sid, bool is_initiator, const SessionTimeouts& timeouts,
                         const impl::clock_source& clock)
    : clock_(clock),
      sid_(sid),
      is_initiator_(is_initiator),
      keepalive_period_ns_(std::int64_t{timeouts.keepalive_ms} * ns_per_ms),
      idle_period_ns_(std::int64_t{timeouts.idle_ms} * ns_per_ms),
      packet_size_(stack_timeouts::values().default_packet_size),
      clock_start_ns_(clock.now_ns()),
      ts_recv_ns_(clock_start_ns_) {
    keepalive_deadline_ns_ = clock_start_ns_ + keepalive_period_ns_;
    idle_deadline_ns_ = clock_start_ns_ + idle_period_ns_;
    LOG(INFO) << "Session " << sid_ << " has been created";
}

std::int64_t OpenSession::elapsed_ms_since(std::int64_t ns) const { return (clock_.now_ns() - ns) / ns_per_ms; }

std::uint16_t OpenSession::tick() const { return static_cast<std::uint16_t>(elapsed_ms_since(clock_start_ns_) / 4); }

void OpenSession::restart_keepalive() { keepalive_deadline_ns_ = clock_.now_ns() + keepalive_period_ns_; }

void OpenSession::set_periods(std::uint32_t keepalive_ms, std::uint32_t idle_ms) {
    keepalive_period_ns_ = std::int64_t{keepalive_ms} * ns_per_ms;
    idle_period_ns_ = std::int64_t{idle_ms} * ns_per_ms;
    restart_keepalive();
    idle_deadline_ns_ = clock_.now_ns() + idle_period_ns_;
}

bool OpenSession::keepalive_due() const { return clock_.now_ns() >= keepalive_deadline_ns_; }
bool OpenSession::idle_due() const { return clock_.now_ns() >= idle_deadline_ns_; }

std::int64_t OpenSession::keepalive_remaining_ms() const {
    return (keepalive_deadline_ns_ - clock_.now_ns()) / ns_per_ms;
}
std::int64_t OpenSession::idle_remaining_ms() const { return (idle_deadline_ns_ - clock_.now_ns()) / ns_per_ms; }

void OpenSession::fill_plain_header(packet_header& header) const {
    header.mode = is_initiator_ ? 1 : 2;
    header.time_critical = false;
    header.time_critical_reverse = false;
    header.has_timestamp = true;
    header.timestamp = tick();
    header.has_timestamp_echo = false;
}

bool OpenSession::echo_due(std::uint16_t& echo) {
    if (no_echo_) return false;
    // The arrival is dated no earlier than it happened and now no later than
    // it is, so the echo never names a time the far end has not reached.
    const std::int64_t since_received = std::max<std::int64_t>(0, elapsed_ms_since(ts_recv_ns_));
    if (since_received >= echo_give_up_ms) {
        no_echo_ = true;
        last_ts_recv_ = 0;
        return false;
    }
    echo = static_cast<std::uint16_t>(last_ts_recv_ + since_received / 4);
    return true;
}

void OpenSession::fill_header(packet_header& header) {
    fill_plain_header(header);
    // A timestamp went: echoes may be taken as samples again.
    force_ts_ = false;
    last_ts_sent_ = header.timestamp;
    std::uint16_t echo = 0;
    if (!echo_due(echo)) return;
    header.has_timestamp_echo = true;
    header.timestamp_echo = echo;
    last_echo_sent_ = echo;
}

void OpenSession::prepare_header(packet_header& header) {
    fill_plain_header(header);
    if (force_ts_) {
        last_ts_sent_ = header.timestamp;
        force_ts_ = false;
    } else if (header.timestamp == last_ts_sent_) {
        header.has_timestamp = false;
    } else {
        last_ts_sent_ = header.timestamp;
    }
    std::uint16_t echo = 0;
    if (!echo_due(echo) || echo == last_echo_sent_) return;
    header.has_timestamp_echo = true;
    header.timestamp_echo = echo;
    last_echo_sent_ = echo;
}

namespace {

// A queue is seen once the round trip grew by half the least one (divided
// by this) and 25 ms more: more than the timestamps' 4 ms steps and the
// jitter of the path.
constexpr std::uint32_t queue_divisor = 2;
constexpr std::uint32_t queue_allowance_ms = 25;

}  // namespace

bool OpenSession::path_queueing() const {
    if (recent_taken_ < recent_samples) return false;
    // A path whose round trips vary widely (a busy far end) is given room for
    // that variation as well.
    const std::uint32_t allowance = std::max(queue_allowance_ms, 2 * rttvar_);
    return recent_least_rtt() > least_rtt() + least_rtt() / queue_divisor + allowance;
}

bool OpenSession::round_trip_rising() const {
    if (recent_taken_ < recent_samples) return false;
    // An eighth of the least round trip (divided by this), as TCP's hybrid
    // slow start takes, but at least two timestamp steps, so that one step
    // of jitter is none, and at most 16 ms, as hybrid slow start also
    // bounds it: on a path of 128 ms or more an eighth is more delay than a
    // shallow queue holds (64 datagrams at 4 MB/s are 20 ms), and slow start
    // would run on until that queue dropped a run.
    constexpr std::uint32_t rise_divisor = 8;
    constexpr std::uint32_t least_rise_ms = 8;
    constexpr std::uint32_t most_rise_ms = 16;
    const std::uint32_t rise = std::clamp(least_rtt() / rise_divisor, least_rise_ms, most_rise_ms);
    return recent_least_rtt() >= least_rtt() + rise;
}

bool OpenSession::holds_back() const { return late_allowance_ms() > queue_allowance_ms; }

std::uint32_t OpenSession::recent_least_rtt() const {
    const std::size_t n = std::min(recent_taken_, recent_samples);
    if (n == 0) return rtt_;
    return *std::min_element(recent_rtt_.begin(), recent_rtt_.begin() + static_cast<std::ptrdiff_t>(n));
}

void OpenSession::update_late_allowance(std::uint32_t rtt_ms) {
    // One timestamp step more than the lateness seen, so the steps' own
    // jitter is covered; never more than the longest time-out.
    constexpr std::uint32_t step_ms = 4;
    constexpr std::int64_t us_per_s = 1000000;
    const std::uint32_t late = rtt_ms > recent_least_rtt() ? rtt_ms - recent_least_rtt() : 0;
    const std::uint64_t wanted_us = std::uint64_t{std::min(late + step_ms, longest_erto_ms)} * 1000;
    // Shrinks by its whole size a second, so a path that stopped holding
    // packets back gets its quick loss reports back within seconds.
    const std::int64_t now = clock_.now_ns();
    const auto elapsed_us =
        static_cast<std::uint64_t>(std::clamp<std::int64_t>((now - late_since_ns_) / 1000, 0, us_per_s));
    late_since_ns_ = now;
    const std::uint64_t shrunk_us = late_allowance_us_ - late_allowance_us_ * elapsed_us / us_per_s;
    late_allowance_us_ = std::max(wanted_us, shrunk_us);
}

void OpenSession::remember_rtt(std::uint32_t rtt_ms) {
    update_late_allowance(rtt_ms);
    // A sample that jumps past the one before by more than a queue's
    // allowance came with a packet held back, not behind a queue, which
    // grows from sample to sample: it stays out of the queue's samples.
    const bool jumped = rtt_ms > previous_rtt_ms_ + queue_allowance_ms;
    previous_rtt_ms_ = rtt_ms;
    if (jumped && recent_taken_ != 0) return;
    recent_rtt_[recent_taken_ % recent_samples] = rtt_ms;
    ++recent_taken_;
}

void OpenSession::on_packet_header(const packet_header& header) {
    idle_deadline_ns_ = clock_.now_ns() + idle_period_ns_;
    if (header.has_timestamp && header.timestamp != last_ts_recv_) {
        last_ts_recv_ = header.timestamp;
        no_echo_ = false;
        ts_recv_ns_ = clock_.fresh_ns();
    }
    if (header.has_timestamp_echo && header.timestamp_echo != last_echo_recv_ && !force_ts_) {
        last_echo_recv_ = header.timestamp_echo;
        take_rtt_sample(header.timestamp_echo);
    }
}

void OpenSession::take_rtt_sample(std::uint16_t echo) {
    const auto delta = static_cast<std::uint16_t>(tick() - echo);
    if (delta >= 32768) {
        // Not a sample of this path: send a timestamp again and ignore echoes
        // until it has gone.
        force_ts_ = true;
        last_ts_sent_ = 0;
        VLOG_IF(4, rtt_log_counter++ % 10 == 0) << "Session " << sid_ << " has an invalid rtt_tick";
        return;
    }
    rtt_ = std::uint32_t{delta} * 4;
    least_rtt_ = std::min(least_rtt_, rtt_);
    remember_rtt(rtt_);
    if (srtt_ == -1) {
        srtt_ = static_cast<std::int32_t>(rtt_);
        rttvar_ = rtt_ / 2;
    } else {
        const auto srtt = static_cast<std::uint32_t>(srtt_);
        const std::uint32_t difference = srtt > rtt_ ? srtt - rtt_ : rtt_ - srtt;
        rttvar_ = (3 * rttvar_ + difference) / 4;
        srtt_ = static_cast<std::int32_t>((7 * srtt + rtt_) / 8);
    }
    // 200 ms cover the far end's delayed acknowledgement.
    const std::uint32_t measured = static_cast<std::uint32_t>(srtt_) + 4 * rttvar_ + 200;
    erto_ = std::clamp(measured, shortest_erto_ms, longest_erto_ms);
    VLOG_IF(4, rtt_log_counter++ % 10 == 0) << "Session " << sid_ << "'s cur rtt: " << rtt_ << "ms";
}

}  // namespace rtmfplib
