#include <glog/logging.h>

#include <algorithm>

#include "SendFlow.h"
#include "rtmfp_assert.h"
#include "rtmfp_message.h"

namespace rtmfplib {

namespace {

// Bytes a chunk needs besides its data are estimated from this reserve.
constexpr std::uint32_t chunk_reserve = 10;
// The far end counts its buffer in blocks of this size: a new fragment is cut
// down to the room it has left, but never below one block.
constexpr std::uint32_t buffer_block = 1024;
constexpr std::int64_t ns_per_ms = 1000000;
// A full queue on the path drops every datagram that reaches it while it is
// full, so a run of this many consecutive fragments missing together tells
// of congestion however late the path has been seen to deliver: a datagram
// held back comes alone.
constexpr std::uint32_t dropped_run = 4;

void append_vlu(std::vector<std::uint8_t>& out, std::uint64_t value) {
    std::uint8_t bytes[10];
    byte_writer w(bytes, sizeof bytes);
    w.write_vlu64(value);
    out.insert(out.end(), bytes, bytes + w.written());
}

bool sendable(const send_fragment& f) {
    return f.state == fragment_state::unsent || f.state == fragment_state::retransmit;
}

}  // namespace

std::vector<std::uint8_t> flow_signature_bytes(std::int32_t kind, std::uint32_t stream_index) {
    switch (kind) {
        case 130: return {0x54, 0x43, 0x04, 0xFA, 0x89, 0x00};
        case 129: {
            std::vector<std::uint8_t> out{0x54, 0x43, 0x04, 0xFA, 0x89};
            append_vlu(out, stream_index);
            return out;
        }
        case 66: return {0x54, 0x43, 0x04, 0x00};
        case 65: {
            std::vector<std::uint8_t> out{0x54, 0x43, 0x04};
            append_vlu(out, stream_index);
            return out;
        }
        case 131: return {0x47, 0x43, 0xFA, 0x89};
        case 67: return {0x47, 0x43};
        default: LOG(ERROR) << "Unsupport metadata specified : " << kind; return {};
    }
}

SendFlow::SendFlow(const flow_params& params, const impl::clock_source& clock)
    : Flow(1, params, clock), metadata_(flow_signature_bytes(metadata_kind_, params.stream_index)) {
    LOG(INFO) << "Send flow " << flow_id_ << "/" << sid_ << " is created";
}

SendFlow::~SendFlow() {
    for (std::size_t i = head_; i < queue_.size(); ++i) queue_[i].message->release();
    for (auto& f : fragments_)
        if (f.ends_message && f.message) f.message->release();
    for (auto& c : completions_) c.message->release();
    LOG(INFO) << "Send flow " << flow_id_ << "/" << sid_ << " is released";
}

void SendFlow::enqueue(Message* message) {
    RTMFP_ASSERT(state() == S_FLOW_OPEN, "");
    queue_.push_back({message, 0, static_cast<std::uint32_t>(message->size())});
}

std::uint64_t SendFlow::next_sequence() const {
    return (fragments_.empty() ? forward_seq_ : fragments_.back().sequence) + 1;
}

std::uint64_t SendFlow::highest_sequence() const {
    return fragments_.empty() ? forward_seq_ : fragments_.back().sequence;
}

std::size_t SendFlow::forward_index() const {
    if (fragments_.empty() || forward_seq_ < fragments_.front().sequence) return 0;
    return std::min<std::size_t>(forward_seq_ - fragments_.front().sequence + 1, fragments_.size());
}

std::size_t SendFlow::next_sendable(std::size_t from) const {
    while (from < fragments_.size() && !sendable(fragments_[from])) ++from;
    return from;
}

void SendFlow::cut_fragment(std::uint32_t n) {
    if (head_ >= queue_.size()) return;
    pending_message& entry = queue_[head_];
    send_fragment f;
    f.message = entry.message;
    f.message_id = entry.message->id();
    f.sequence = next_sequence();
    f.start = entry.cut;
    f.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{entry.cut} + n, entry.size));
    entry.cut = f.end;
    f.ends_message = f.end == entry.size;
    fragments_.push_back(f);
    if (!f.ends_message) return;
    if (++head_ == queue_.size()) {
        queue_.clear();
        head_ = 0;
        if (state() == S_FLOW_CLOSING) final_seq_ = f.sequence;
    }
}

std::uint32_t SendFlow::header_estimate(std::uint64_t sequence) const {
    std::uint32_t h = vlu_size(flow_id_) + vlu_size(sequence) + vlu_size(sequence - forward_seq_) + 1;
    if (forward_seq_ == 0) {
        const std::uint32_t l1 = static_cast<std::uint32_t>(metadata_.size()) + 1;
        std::uint32_t o = l1 + vlu_size(l1);
        if (associated_flow_id_ != invalid_sequence()) {
            const std::uint32_t l2 = vlu_size(associated_flow_id_) + 1;
            o += l2 + vlu_size(l2);
        }
        h += o + vlu_size(o) + 1;
    }
    return h;
}

std::int32_t SendFlow::next_chunk(std::uint32_t room, bool first, chunk::user_data& out) {
    if (first) {
        if (room < 5 * chunk_reserve) {
            LOG(ERROR) << "Too small packsize for first chunk: " << room;
            return no_room;
        }
        first_chunk_room_ = room;
    }
    const std::uint32_t h = header_estimate(next_sequence());
    if (h + chunk_reserve >= room) return no_room;
    const std::uint32_t d = room - h;
    if (next_index_ == fragments_.size()) {
        std::uint64_t n = std::min(d, first_chunk_room_ - 20);
        if (window_free() >= buffer_block) n = std::min(n, window_free());
        cut_fragment(static_cast<std::uint32_t>(n));
    }

    out = chunk::user_data{};
    if (next_index_ < fragments_.size()) {
        send_fragment& f = fragments_[next_index_];
        out.abandon = f.message == nullptr;
        out.data = f.message ? f.message->data() + f.start : nullptr;
        out.data_length = f.message ? f.end - f.start : 0;
        if (!window_admits(f)) return window_full;
        if (d < out.data_length) return no_room;
        if (f.state == fragment_state::retransmit) VLOG(3) << "Resend packet " << f.sequence;
        out.sequence = f.sequence;
        out.fsn_offset = static_cast<std::uint32_t>(f.sequence - forward_seq_);
        if (f.message)
            out.fragment_control =
                static_cast<std::uint8_t>((f.start != 0 ? 2 : 0) | (f.end != f.message->size() ? 1 : 0));
        move_to(f, fragment_state::in_flight);
        f.sent_at = ++chunks_sent_;
        f.sent_ns = clock_.now_ns();
        const std::size_t sent = next_index_;
        next_index_ = next_sendable(next_index_ + 1);
        if (scan_from_ == sent) scan_from_ = next_index_;
    } else {
        if (!probe_pending_ || !fragments_.empty() || cumulative_ack_ >= forward_seq_) return nothing_to_send;
        // Everything left was abandoned while the far end lags: tell it how
        // far it may move on.
        out.sequence = forward_seq_;
        out.abandon = true;
        probe_pending_ = false;
    }
    out.flow_id = flow_id_;
    RTMFP_ASSERT(final_seq_ >= out.sequence, "");
    out.final = out.sequence == final_seq_;
    if (forward_seq_ == 0) {
        out.has_options = true;
        out.option_flags = chunk::user_data::metadata_present;
        out.metadata = metadata_;
        if (associated_flow_id_ != invalid_sequence()) {
            out.option_flags |= chunk::user_data::return_flow_present;
            out.return_flow_id = associated_flow_id_;
        }
    }
    return chunk_filled;
}

bool SendFlow::has_output(bool probe) {
    if (fragments_.size() >= recycle_at) {
        LOG(INFO) << "Flow " << flow_id_ << "/" << sid_ << " do a recycle";
        const std::size_t erased = forward_index();
        fragments_.erase(fragments_.begin(), fragments_.begin() + static_cast<std::ptrdiff_t>(erased));
        scan_from_ = scan_from_ > erased ? scan_from_ - erased : 0;
    }
    next_index_ = next_sendable(std::max(forward_index(), scan_from_));
    scan_from_ = next_index_;
    if (probe) probe_pending_ = true;
    return head_ < queue_.size() || next_index_ < fragments_.size() ||
           (probe_pending_ && fragments_.empty() && cumulative_ack_ < forward_seq_);
}

// A fragment counts as skipped only by an acknowledgement of a fragment sent
// after it: the acknowledgements already on their way when a fragment was
// sent again cannot have seen it, and counting them would send it yet again.
void SendFlow::mark_received(const chunk::ack& ack, std::int64_t late_allowance_ns, std::uint32_t& count, bool& loss,
                             bool& early_loss) {
    if (ack.received.empty()) return;
    // Fragments sit at their sequence number's distance from the first, so
    // each number received finds its fragment without a walk.
    std::uint64_t latest_seen = 0;
    const std::size_t from = forward_index();
    for (const std::uint64_t sequence : ack.received) {
        if (fragments_.empty() || sequence < fragments_.front().sequence) continue;
        const std::uint64_t i = sequence - fragments_.front().sequence;
        if (i >= fragments_.size()) break;
        if (i >= from) latest_seen = std::max(latest_seen, fragments_[i].sent_at);
    }
    // Once a probe is answered, what went before it and is still missing
    // was lost: the probe left a probe time-out after it.
    const bool probe_answered = probe_mark_ != 0 && latest_seen >= probe_mark_;
    std::uint32_t run = 0;
    auto wanted = ack.received.begin();
    for (std::size_t i = forward_index(); i < fragments_.size() && wanted != ack.received.end(); ++i) {
        send_fragment& f = fragments_[i];
        while (wanted != ack.received.end() && *wanted < f.sequence) ++wanted;
        if (wanted != ack.received.end() && *wanted == f.sequence) {
            if (f.state != fragment_state::acked && f.state != fragment_state::abandoned) {
                note_acked(f);
                move_to(f, fragment_state::acked);
                ++count;
            }
            ++wanted;
            run = 0;
        } else if (f.state == fragment_state::in_flight && f.sent_at < latest_seen &&
                   (++f.skips >= 3 || (probe_answered && f.sent_at < probe_mark_))) {
            VLOG(3) << "Nak packet " << f.sequence;
            move_to(f, fragment_state::retransmit);
            scan_from_ = std::min(scan_from_, i);
            f.skips = 0;
            ++count;
            early_loss = true;
            if (clock_.now_ns() - f.sent_ns >= late_allowance_ns || ++run >= dropped_run) loss = true;
        } else {
            run = 0;
        }
    }
    if (probe_answered) probe_mark_ = 0;
}

bool SendFlow::probe_tail() {
    std::size_t newest = fragments_.size();
    for (std::size_t i = forward_index(); i < fragments_.size(); ++i) {
        const send_fragment& f = fragments_[i];
        if (f.state == fragment_state::in_flight &&
            (newest == fragments_.size() || f.sent_at > fragments_[newest].sent_at))
            newest = i;
    }
    if (newest == fragments_.size()) return false;
    send_fragment& f = fragments_[newest];
    VLOG(3) << "Probe packet " << f.sequence;
    move_to(f, fragment_state::retransmit);
    f.skips = 0;
    scan_from_ = std::min(scan_from_, newest);
    probe_mark_ = chunks_sent_ + 1;
    return true;
}

void SendFlow::on_ack(const chunk::ack& ack, Congestion_Control* congestion, std::uint32_t late_allowance_ms) {
    if (ack.cumulative_ack < cumulative_ack_) return;
    VLOG(4) << "ack " << cumulative_ack_ << " in " << (fragments_.empty() ? 0 : fragments_.back().sequence);
    newest_acked_ns_ = -1;
    window_bytes_ = std::uint64_t{ack.buffer_blocks} * 1024;
    std::uint32_t count = static_cast<std::uint32_t>(ack.cumulative_ack - cumulative_ack_);
    cumulative_ack_ = ack.cumulative_ack;
    if (forward_seq_ < cumulative_ack_) settle();
    bool loss = false;
    bool early_loss = false;
    mark_received(ack, std::int64_t{late_allowance_ms} * ns_per_ms, count, loss, early_loss);
    if (newest_acked_ns_ >= 0) round_trip_ns_ = clock_.now_ns() - newest_acked_ns_;
    if (!congestion) return;
    if (loss)
        congestion->on_loss();
    else if (!early_loss || !congestion->on_early_loss())
        congestion->on_ack(count);
}

void SendFlow::note_acked(const send_fragment& f) {
    if (f.state == fragment_state::in_flight) newest_acked_ns_ = std::max(newest_acked_ns_, f.sent_ns);
}

void SendFlow::move_to(send_fragment& f, fragment_state state) {
    const std::uint32_t bytes = f.end - f.start;
    if (f.state == fragment_state::in_flight) {
        --in_flight_.packets;
        in_flight_.bytes -= bytes;
    }
    if (state == fragment_state::in_flight) {
        ++in_flight_.packets;
        in_flight_.bytes += bytes;
    }
    f.state = state;
}

std::uint64_t SendFlow::window_free() const {
    return window_bytes_ > in_flight_.bytes ? window_bytes_ - in_flight_.bytes : 0;
}

bool SendFlow::window_admits(const send_fragment& f) const {
    const std::uint32_t bytes = f.message ? f.end - f.start : 0;
    if (bytes <= window_free()) return true;
    // A fragment cut before the far end's buffer shrank still goes alone
    // once nothing else is in flight, or the flow would wait for a window
    // that never comes; new fragments are cut to fit.
    return in_flight_.bytes == 0 && window_bytes_ != 0 && f.sent_at != 0;
}

void SendFlow::complete(Message* message, std::uint32_t result) { completions_.push_back({message, result}); }

void SendFlow::settle() {
    std::size_t i = forward_index();
    for (; i < fragments_.size(); ++i) {
        send_fragment& f = fragments_[i];
        if (f.sequence > cumulative_ack_) {
            if (f.state == fragment_state::acked && i == forward_index()) {
                LOG(ERROR) << "Wrong acking action from remote: unexpected acking at " << f.sequence;
                break;
            }
            if (f.state != fragment_state::abandoned) break;
        } else if (f.state != fragment_state::abandoned) {
            note_acked(f);
            move_to(f, fragment_state::acked);
        }
        forward_seq_ = f.sequence;
        if (f.ends_message && f.message) {
            complete(f.message, f.state == fragment_state::acked ? 0 : 4);
            f.ends_message = false;
        }
    }
    if (i == fragments_.size()) {
        fragments_.clear();
        in_flight_ = {};
        scan_from_ = 0;
        next_index_ = 0;
    }
    if (state() == S_FLOW_CLOSING && final_seq_ == cumulative_ack_) {
        LOG(INFO) << "Send flow " << flow_id_ << "/" << sid_ << " enter linger state";
        set_state(S_FLOW_LINGER);
        start_timer(linger_ms);
    }
}

void SendFlow::drop_queued(const std::function<bool(const pending_message&)>& which) {
    std::vector<pending_message> kept;
    for (std::size_t i = head_; i < queue_.size(); ++i) {
        if (which(queue_[i]))
            complete(queue_[i].message, 4);
        else
            kept.push_back(queue_[i]);
    }
    queue_ = std::move(kept);
    head_ = 0;
}

void SendFlow::close(bool abort) {
    if (state() != S_FLOW_OPEN) return;
    set_state(S_FLOW_CLOSING);
    if (abort) {
        for (std::size_t i = forward_index(); i < fragments_.size(); ++i)
            move_to(fragments_[i], fragment_state::abandoned);
        settle();
        RTMFP_ASSERT(fragments_.size() == 0, " active_msglist");
        drop_queued([](const pending_message&) { return true; });
    } else if (head_ < queue_.size()) {
        return;
    }
    if (!fragments_.empty() && fragments_.back().state == fragment_state::unsent) {
        // The last fragment has not gone out yet: it carries the final flag.
        final_seq_ = fragments_.back().sequence;
        return;
    }
    send_fragment last;
    last.sequence = next_sequence();
    fragments_.push_back(last);
    final_seq_ = last.sequence;
    next_index_ = next_sendable(forward_index());
}

void SendFlow::exception_close(std::uint16_t code) {
    LOG(INFO) << "Send Flow " << flow_id_ << "/" << sid_ << " is exception close with " << code;
    exception_closed_ = true;
    exception_code_ = code;
    close(true);
}

bool SendFlow::on_timeout() {
    bool found = false;
    for (std::size_t i = forward_index(); i < fragments_.size(); ++i) {
        send_fragment& f = fragments_[i];
        if (f.state != fragment_state::in_flight) continue;
        f.skips = 0;
        move_to(f, fragment_state::retransmit);
        scan_from_ = std::min(scan_from_, i);
        found = true;
    }
    if (found) {
        VLOG(4) << "Notify and find timeout!";
        return true;
    }
    return !fragments_.empty() || head_ < queue_.size() || cumulative_ack_ != forward_seq_;
}

bool SendFlow::is_idle() const {
    return head_ >= queue_.size() && fragments_.empty() && cumulative_ack_ == forward_seq_;
}

void SendFlow::cancel_current() {
    LOG(WARNING) << "Current deliver message has been canceled";
    if (next_index_ < fragments_.size() && sendable(fragments_[next_index_]) && fragments_[next_index_].message) {
        cancel_message(fragments_[next_index_].message_id);
    } else if (head_ < queue_.size()) {
        cancel_message(queue_[head_].message->id());
    } else {
        LOG(ERROR) << "Seems nothing has just been out, give up";
    }
}

void SendFlow::cancel_message(std::uint32_t message_id) {
    for (std::size_t i = forward_index(); i < fragments_.size(); ++i) {
        send_fragment& f = fragments_[i];
        if (f.message && f.message_id == message_id) move_to(f, fragment_state::abandoned);
    }
    settle();
    drop_queued([message_id](const pending_message& p) { return p.message->id() == message_id; });
    next_index_ = next_sendable(forward_index());
}

SendFlows::SendFlows(const impl::clock_source& clock)
    : flow_set<SendFlow>(1), clock_(clock), rto_base_ns_(clock.now_ns()), last_active_ns_(rto_base_ns_) {}

std::uint32_t SendFlows::packets_in_flight() {
    std::uint32_t packets = 0;
    visit_from_cursor([&packets](SendFlow& f) {
        packets += f.in_flight().packets;
        return true;
    });
    return packets;
}

std::int32_t SendFlows::measured_round_trip_ms() {
    std::int64_t longest_ns = -1;
    visit_from_cursor([&longest_ns](SendFlow& f) {
        longest_ns = std::max(longest_ns, f.round_trip_ns());
        return true;
    });
    return longest_ns < 0 ? -1 : static_cast<std::int32_t>((longest_ns + ns_per_ms - 1) / ns_per_ms);
}

void SendFlows::count_in_flight() { congestion_.set_in_flight(packets_in_flight()); }

void SendFlows::restart_if_idle(std::uint32_t erto_ms) {
    if (congestion_.in_flight() == 0 && clock_.now_ns() - last_active_ns_ > std::int64_t{erto_ms} * 1000000)
        congestion_.on_idle();
}

void SendFlows::pace(std::uint32_t least_rtt_ms, std::int32_t srtt_ms) {
    pacer_.advance(clock_.now_ns(), congestion_.window(), congestion_.window() < congestion_.threshold(), least_rtt_ms,
                   srtt_ms);
    congestion_.set_paced(pacer_.paced());
}

bool SendFlows::take_pace_hosting() {
    if (pace_hosted_) return false;
    pace_hosted_ = true;
    return true;
}

void SendFlows::spend(std::uint32_t packets) {
    pacer_.spend(packets);
    if (packets == 0) return;
    congestion_.consume(packets);
    last_active_ns_ = clock_.now_ns();
}

void SendFlows::arm_timer(std::uint32_t erto_ms, std::int32_t srtt_ms) {
    last_active_ns_ = clock_.now_ns();
    const std::int64_t rto = std::min<std::int64_t>(std::int64_t{erto_ms} + 150, longest_rto_ms);
    rto_ns_ = rto * ns_per_ms;
    armed_at_ns_ = clock_.now_ns() - rto_base_ns_;
    // A tail loss probe (RFC 8985, section 7): two round trips without an
    // acknowledgement while packets are in flight, and the newest of them
    // goes again; its acknowledgement then shows the far end's gaps. A lone
    // packet may wait for a delayed acknowledgement first.
    std::int64_t probe = rto;
    const std::uint32_t in_flight = packets_in_flight();
    // Before the timestamps gave a round trip, the flows' own acknowledged
    // fragments may have.
    if (srtt_ms < 0) srtt_ms = measured_round_trip_ms();
    if (srtt_ms >= 0 && in_flight != 0)
        probe = std::min<std::int64_t>(
            rto, 2 * std::int64_t{srtt_ms} + probe_margin_ms + (in_flight == 1 ? delayed_ack_allowance_ms : 0));
    probe_armed_ = probe < rto;
    armed_for_none_ = in_flight == 0;
    rto_timer_ns_.store(armed_at_ns_ + probe * ns_per_ms);
}

void SendFlows::probe_sent() {
    probe_armed_ = false;
    rto_timer_ns_.store(armed_at_ns_ + rto_ns_);
}

void SendFlows::back_off() {
    const double grown = static_cast<double>(rto_ns_ / 1000000) * static_cast<double>(1.425f);
    const std::int64_t rto = grown > longest_rto_ms ? longest_rto_ms : static_cast<std::int64_t>(grown);
    rto_ns_ = rto * 1000000;
    rto_timer_ns_.store(clock_.now_ns() - rto_base_ns_ + rto_ns_);
    armed_for_none_ = false;
    congestion_.on_timeout();
}

std::int32_t SendFlows::remaining_ms() const {
    return static_cast<std::int32_t>((rto_timer_ns_.load() - (clock_.now_ns() - rto_base_ns_)) / 1000000);
}

}  // namespace rtmfplib
