#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "packet_header.h"
#include "rtmfp_timer.h"
#include "session_timeouts.h"

namespace rtmfplib {

// The timing of an open session: the 16-bit timestamps (4 ms units) it sends
// and echoes, the round-trip estimate its flows retransmit by, and its
// keepalive and idle deadlines.
class OpenSession {
public:
    OpenSession(std::uint32_t sid, bool is_initiator, const SessionTimeouts& timeouts,
                const impl::clock_source& clock = impl::clock_source::steady());

    // Effective retransmission time-out in ms: 450 until the first sample.
    std::uint32_t erto() const { return erto_; }
    std::uint32_t packet_size() const { return packet_size_; }
    std::int32_t srtt() const { return srtt_; }
    std::uint32_t rttvar() const { return rttvar_; }
    std::uint32_t rtt() const { return rtt_; }
    // The least round trip measured, in ms; 0 before the first sample.
    std::uint32_t least_rtt() const { return least_rtt_ == no_sample ? 0 : least_rtt_; }
    // Even the least of the latest round trips has grown well past the least
    // one ever: packets queue somewhere on the path, most likely before a
    // slow reader, and the sender should slow down before that queue
    // overflows. A packet held back now and then raises single samples, not
    // all of them.
    bool path_queueing() const;
    // The latest round trips have all risen past the least by more than the
    // timestamps' steps: a queue starts to build on the path, long before it
    // is one path_queueing() tells of.
    bool round_trip_rising() const;
    // How late, in ms, packets of this path were seen to arrive: a round trip
    // longer than the latest ones tells of a packet held back on the way (its
    // old timestamp came back). A fragment reported missing sooner than this
    // after it went may only be late. Grows at once, shrinks slowly.
    std::uint32_t late_allowance_ms() const { return static_cast<std::uint32_t>(late_allowance_us_ / 1000); }
    // Packets of this path were lately seen held back far longer than the
    // jitter of a busy machine: a fragment reported missing early may be one
    // of them.
    bool holds_back() const;

    // Every accepted packet of the session: keeps it from going idle, takes
    // its timestamp for echoing and a round-trip sample from its echo.
    void on_packet_header(const packet_header& header);
    // Flow and acknowledgement packets: always a timestamp, and the echo of
    // the far end's latest timestamp while that is recent enough, so the far
    // end takes a round-trip sample from every packet it gets.
    void fill_header(packet_header& header);
    // Session control packets: a timestamp only when it moved on, and the
    // echo only when it moved on since the last one sent.
    void prepare_header(packet_header& header);

    // Bounds of the retransmission time-out taken from round-trip samples.
    static constexpr std::uint32_t shortest_erto_ms = 250;
    static constexpr std::uint32_t longest_erto_ms = 10000;

    void restart_keepalive();
    void set_periods(std::uint32_t keepalive_ms, std::uint32_t idle_ms);
    bool keepalive_due() const;
    bool idle_due() const;
    // Whole milliseconds to the deadline, truncated toward zero; negative once
    // it has passed.
    std::int64_t keepalive_remaining_ms() const;
    std::int64_t idle_remaining_ms() const;

    // Current tick of the session's timestamp clock.
    std::uint16_t tick() const;

private:
    std::int64_t elapsed_ms_since(std::int64_t ns) const;
    void fill_plain_header(packet_header& header) const;
    // The echo of the far end's latest timestamp, moved on by the time it
    // has been held here; false once there is none or it is too old.
    bool echo_due(std::uint16_t& echo);
    void take_rtt_sample(std::uint16_t echo);
    void remember_rtt(std::uint32_t rtt_ms);
    void update_late_allowance(std::uint32_t rtt_ms);
    // The least of the latest samples; rtt_ when there is none.
    std::uint32_t recent_least_rtt() const;

    const impl::clock_source& clock_;
    std::uint32_t sid_;
    bool is_initiator_;
    std::int64_t keepalive_period_ns_;
    std::int64_t idle_period_ns_;
    std::atomic<std::int64_t> keepalive_deadline_ns_{0};
    std::atomic<std::int64_t> idle_deadline_ns_{0};
    std::atomic<std::uint32_t> erto_{450};
    std::atomic<std::uint32_t> packet_size_;
    std::int64_t clock_start_ns_;
    std::int64_t ts_recv_ns_;
    bool no_echo_ = true;
    std::uint16_t last_ts_recv_ = 0;
    bool force_ts_ = true;
    std::uint16_t last_ts_sent_ = 0;
    std::uint16_t last_echo_sent_ = 0;
    std::uint16_t last_echo_recv_ = 0;
    static constexpr std::uint32_t no_sample = ~0u;
    std::uint32_t rtt_ = 0;
    std::uint32_t least_rtt_ = no_sample;
    std::int32_t srtt_ = -1;
    std::uint32_t rttvar_ = 0;
    // The latest samples but those that came late, oldest overwritten first.
    static constexpr std::size_t recent_samples = 6;
    std::array<std::uint32_t, recent_samples> recent_rtt_{};
    std::size_t recent_taken_ = 0;
    std::uint32_t previous_rtt_ms_ = 0;
    // In microseconds, so that it shrinks smoothly between close samples.
    std::uint64_t late_allowance_us_ = 0;
    std::int64_t late_since_ns_ = 0;
};

// The header of handshake packets and of control packets of a session that
// has not opened: startup mode, a timestamp from the stack's own clock.
void fill_sessionless_header(packet_header& header);

}  // namespace rtmfplib
