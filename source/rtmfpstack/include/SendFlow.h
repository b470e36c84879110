#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "Congestion_Control.h"
#include "Flow.h"
#include "chunk_records.h"
#include "send_pacer.h"

namespace rtmfplib {

class Message;

struct pending_message {
    Message* message = nullptr;
    std::uint32_t cut = 0;
    std::uint32_t size = 0;
};

enum class fragment_state : std::int32_t { unsent = 0, retransmit = 1, in_flight = 2, abandoned = 3, acked = 4 };

struct send_fragment {
    // Null for the final empty fragment.
    Message* message = nullptr;
    std::uint64_t sequence = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::int32_t skips = 0;
    fragment_state state = fragment_state::unsent;
    // Taken when the fragment is cut, so a settled or abandoned fragment
    // never has to look at a message another holder may have let go.
    std::uint32_t message_id = 0;
    // The fragment ends its message and holds the flow's reference to it
    // until it settles.
    bool ends_message = false;
    // When it was last sent, in the flow's count of chunks sent, and on the
    // flow's clock.
    std::uint64_t sent_at = 0;
    std::int64_t sent_ns = 0;
};

// What a flow has sent that is neither acknowledged nor taken for lost.
struct flow_in_flight {
    std::uint32_t packets = 0;
    std::uint64_t bytes = 0;
};

// A settled message: 0 delivered, 4 abandoned.
struct write_completion {
    Message* message = nullptr;
    std::uint32_t result = 0;
};

// One flow of messages to the far end: cut into numbered fragments, sent,
// acknowledged or sent again, and closed with a final fragment.
class SendFlow final : public Flow {
public:
    enum next_result : std::int32_t { chunk_filled = 0, no_room = 1, window_full = 2, nothing_to_send = 3 };
    static constexpr std::int64_t linger_ms = 130000;
    static constexpr std::uint32_t recycle_at = 4096;

    SendFlow(const flow_params& params, const impl::clock_source& clock);
    ~SendFlow() override;

    // The flow takes over the caller's reference to the message.
    void enqueue(Message* message);
    bool has_output(bool probe);
    std::int32_t next_chunk(std::uint32_t room, bool first, chunk::user_data& out);
    void cancel_current();
    void cancel_message(std::uint32_t message_id);
    // A fragment that three acknowledgements of later fragments skipped is
    // sent again; it tells of congestion only when it went out at least
    // late_allowance_ms ago, as a packet that late cannot just be held back.
    void on_ack(const chunk::ack& ack, Congestion_Control* congestion, std::uint32_t late_allowance_ms = 0);
    void exception_close(std::uint16_t code);
    void close(bool abort);
    bool on_timeout();
    // The probe time-out passed: the newest fragment in flight goes again.
    // False when nothing is in flight.
    bool probe_tail();
    bool is_idle() const;
    bool is_exception_closed() const { return exception_closed_; }

    // The highest sequence number handed out; an acknowledgement beyond it
    // is refused.
    std::uint64_t highest_sequence() const;
    std::vector<write_completion>& completions() { return completions_; }
    // The far end has been told once that the flow closes.
    bool close_reported = false;

    const std::vector<std::uint8_t>& metadata() const { return metadata_; }
    std::uint64_t forward_seq() const { return forward_seq_; }
    std::uint64_t cumulative_ack() const { return cumulative_ack_; }
    std::uint64_t final_seq() const { return final_seq_; }
    // The receive buffer the far end advertised in its latest acknowledgement.
    std::uint64_t window_bytes() const { return window_bytes_; }
    const flow_in_flight& in_flight() const { return in_flight_; }
    // From the newest fragment the latest acknowledgement covered being
    // sent to that acknowledgement; below 0 before any.
    std::int64_t round_trip_ns() const { return round_trip_ns_; }
    const std::vector<send_fragment>& fragments() const { return fragments_; }

private:
    std::uint64_t next_sequence() const;
    std::size_t forward_index() const;
    std::size_t next_sendable(std::size_t from) const;
    void cut_fragment(std::uint32_t n);
    void settle();
    void complete(Message* message, std::uint32_t result);
    void drop_queued(const std::function<bool(const pending_message&)>& which);
    // loss: a fragment was found lost in a way that tells of congestion;
    // early_loss: one was found lost at all.
    void mark_received(const chunk::ack& ack, std::int64_t late_allowance_ns, std::uint32_t& count, bool& loss,
                       bool& early_loss);
    // Every change of a fragment's state goes here, so what is in flight is
    // counted from the fragments themselves and never drifts.
    void move_to(send_fragment& f, fragment_state state);
    // Before f turns acked: the newest fragment an acknowledgement covers
    // gives the round trip.
    void note_acked(const send_fragment& f);
    // Whether the fragment fits the far end's buffer beside what is already
    // in flight.
    bool window_admits(const send_fragment& f) const;
    // The far end's buffer less what is in flight.
    std::uint64_t window_free() const;
    std::uint32_t header_estimate(std::uint64_t sequence) const;

    std::vector<pending_message> queue_;
    std::uint32_t head_ = 0;
    std::vector<send_fragment> fragments_;
    bool exception_closed_ = false;
    std::uint64_t window_bytes_ = 2048;
    flow_in_flight in_flight_;
    std::uint64_t cumulative_ack_ = 0;
    std::uint64_t forward_seq_ = 0;
    std::uint64_t final_seq_ = invalid_sequence();
    std::vector<std::uint8_t> metadata_;
    std::size_t next_index_ = 0;
    // No fragment below this index waits to be sent, so the search for the
    // next one need not walk the whole window again for every packet.
    std::size_t scan_from_ = 0;
    bool probe_pending_ = true;
    std::uint32_t first_chunk_room_ = ~0u;
    std::uint64_t chunks_sent_ = 0;
    // The count of chunks sent when a probe went; 0 when none is waiting
    // for its answer.
    std::uint64_t probe_mark_ = 0;
    std::int64_t newest_acked_ns_ = -1;
    std::int64_t round_trip_ns_ = -1;
    std::vector<write_completion> completions_;
};

// The send flows of one session, with their one retransmission timer and
// their congestion control.
class SendFlows : public impl::flow_set<SendFlow> {
public:
    static constexpr std::uint32_t longest_rto_ms = 10000;
    // Added to two round trips before a probe: the round trip is measured
    // in 4 ms steps, and a far end takes a while to answer.
    static constexpr std::int64_t probe_margin_ms = 10;
    // The longest a far end delays the acknowledgement of a lone packet
    // (RFC 8985's worst-case delayed acknowledgement).
    static constexpr std::int64_t delayed_ack_allowance_ms = 200;
    // The longest a probe comes late.
    static constexpr std::int32_t probe_poll_ms = 25;

    explicit SendFlows(const impl::clock_source& clock);

    Congestion_Control* congestion() { return &congestion_; }
    bool may_send() const { return congestion_.credit() != 0; }
    // Moves the pacer on to now for the window over the smoothed round trip,
    // and tells the window whether it is paced (from a least round trip of a
    // few milliseconds).
    void pace(std::uint32_t least_rtt_ms, std::int32_t srtt_ms);
    // Packets that may go now: at most a burst, and paced, what the pacer
    // earned.
    std::uint32_t pace_allowance() const { return pacer_.allowance(); }
    bool paced() const { return pacer_.paced(); }
    // True when the pacer's wake-up entry is to be hosted now (none waits).
    bool take_pace_hosting();
    void pace_due() { pace_hosted_ = false; }
    std::int32_t pace_wait_ms() const { return pacer_.wait_ms(); }
    // Before sending: after a retransmission time-out without packets in
    // flight or acknowledgements, the window starts again from a restart
    // window.
    void restart_if_idle(std::uint32_t erto_ms);
    // packets went out.
    void spend(std::uint32_t packets);
    // Gives the congestion control the packets the flows have in flight,
    // after acknowledgements or time-outs changed them.
    void count_in_flight();
    // The retransmission time-out from now, and before it a probe time-out
    // when a round trip was measured (srtt_ms not below 0).
    void arm_timer(std::uint32_t erto_ms, std::int32_t srtt_ms = -1);
    bool probe_armed() const { return probe_armed_; }
    // The timer was last armed with nothing in flight, so without a probe:
    // the packets sent next arm it afresh. A backed-off timer is not.
    bool armed_for_none() const { return armed_for_none_; }
    // The probe went: the timer waits for the rest of the time-out.
    void probe_sent();
    void back_off();
    std::int32_t remaining_ms() const;
    // How long the timer's entry waits before it looks again: an
    // acknowledgement may bring a probe time-out forward of the deadline the
    // entry was made for, and an entry cannot be moved.
    std::int32_t wake_in_ms() const { return std::min(remaining_ms(), probe_poll_ms); }
    std::uint32_t take_hosting() { return ticket.take_hosting(); }
    std::int64_t rto_ms() const { return rto_ns_ / 1000000; }

    impl::ccc::v1& ccc() { return congestion_; }

private:
    std::uint32_t packets_in_flight();
    // The longest round trip the flows measured, whole milliseconds rounded
    // up; below 0 before any.
    std::int32_t measured_round_trip_ms();

    const impl::clock_source& clock_;
    const std::int64_t rto_base_ns_;
    std::atomic<std::int64_t> rto_timer_ns_{0};
    std::int64_t rto_ns_ = 0;
    std::int64_t armed_at_ns_ = 0;
    bool probe_armed_ = false;
    bool armed_for_none_ = false;
    // When a packet last went out or an acknowledgement came.
    std::int64_t last_active_ns_;
    impl::ccc::v1 congestion_;
    impl::send_pacer pacer_;
    bool pace_hosted_ = false;
};

// The signature bytes a send flow of a kind carries; empty for a kind
// without one.
std::vector<std::uint8_t> flow_signature_bytes(std::int32_t kind, std::uint32_t stream_index);

}  // namespace rtmfplib
