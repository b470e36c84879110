#include <glog/logging.h>

#include <algorithm>
#include <cstring>

#include "RecvFlow.h"
#include "rtmfp_assert.h"
#include "rtmfp_message.h"

namespace rtmfplib {

namespace {

constexpr std::uint64_t no_entry = invalid_sequence();

bool opens_message(std::uint8_t control) { return control == 0 || control == 1; }
bool ends_message(std::uint8_t control) { return control == 0 || control == 2; }

}  // namespace

RecvFlow::RecvFlow(const flow_params& params, const impl::clock_source& clock) : Flow(0, params, clock) {
    LOG(INFO) << "Recv flow " << flow_id_ << "/" << sid_ << " is created";
}

RecvFlow::~RecvFlow() { LOG(INFO) << "Recv flow " << flow_id_ << "/" << sid_ << " is released"; }

void RecvFlow::on_user_data(const chunk::user_data& u) {
    const std::uint64_t index = on_fragment(u);
    if (index >= recv_list_.size()) return;
    recv_entry& entry = recv_list_[index];
    if (entry.abandoned || u.data_length == 0) return;
    keep_bytes(entry, u.data, u.data_length);
}

void RecvFlow::keep_bytes(recv_entry& entry, const std::uint8_t* data, std::uint32_t length) {
    live_bytes_ -= entry.length;
    entry.at = store_.size();
    entry.length = length;
    store_.insert(store_.end(), data, data + length);
    live_bytes_ += length;
}

// Lets go of the first count entries and of their bytes.
void RecvFlow::drop_entries(std::size_t count) {
    count = std::min(count, recv_list_.size());
    for (std::size_t i = 0; i < count; ++i) live_bytes_ -= recv_list_[i].length;
    recv_list_.erase(recv_list_.begin(), recv_list_.begin() + static_cast<std::ptrdiff_t>(count));
    trim_store();
}

// The store empties when nothing in it is needed any more, or moves what is
// needed to its front once dead bytes are most of it; it keeps its room.
void RecvFlow::trim_store() {
    if (live_bytes_ == 0) {
        store_.clear();
        return;
    }
    if (store_.size() <= compact_above || store_.size() <= 2 * live_bytes_) return;
    // In the order of their places, every move goes towards the front and
    // never over bytes still to be moved.
    by_place_.clear();
    for (recv_entry& e : recv_list_)
        if (e.length != 0) by_place_.push_back(&e);
    std::sort(by_place_.begin(), by_place_.end(),
              [](const recv_entry* a, const recv_entry* b) { return a->at < b->at; });
    std::size_t end = 0;
    for (recv_entry* e : by_place_) {
        std::memmove(store_.data() + end, store_.data() + e->at, e->length);
        e->at = end;
        end += e->length;
    }
    store_.resize(end);
}

bool RecvFlow::accept_options(const chunk::user_data& u) {
    if (u.option_flags & chunk::user_data::mandatory_unknown) return false;
    if (u.option_flags & chunk::user_data::metadata_present)
        classify_flow_signature(u.metadata.data(), static_cast<std::uint32_t>(u.metadata.size()), metadata_kind_);
    if (u.option_flags & chunk::user_data::return_flow_present) associated_flow_id_ = u.return_flow_id;
    return true;
}

void RecvFlow::housekeeping() {
    if (spans_.size() > housekeeping_at) {
        spans_.erase(spans_.begin(), spans_.begin() + delivered_);
        delivered_ = 0;
    }
    if (recv_list_.size() > housekeeping_at) {
        const std::uint64_t needed = delivered_ < spans_.size() ? spans_[delivered_].first : next_seq_;
        const std::uint64_t front = recv_list_.front().sequence;
        const std::uint64_t drop = needed > front ? std::min<std::uint64_t>(needed - front, recv_list_.size()) : 0;
        if (drop > 0) drop_entries(static_cast<std::size_t>(drop));
    }
}

std::uint64_t RecvFlow::on_fragment(const chunk::user_data& u) {
    const std::uint64_t s = u.sequence;
    const std::uint64_t o = u.fsn_offset;
    ack_now_ = false;
    if (s < o || (final_seq_ != invalid_sequence() && final_seq_ < s)) return no_entry;
    if (state() != S_FLOW_OPEN) {
        if (state() == S_FLOW_CLOSING) {
            if (s >= next_seq_) next_seq_ = s + 1;
            if (u.final) final_seq_ = s;
        }
        ack_now_ = true;
        prepare_ack();
        return no_entry;
    }
    if (u.final) {
        ack_now_ = true;
        final_seq_ = s;
    }
    if (u.has_options) {
        if (!accept_options(u)) {
            if (s >= next_seq_) next_seq_ = s + 1;
            reject(0);
            return no_entry;
        }
        ack_now_ = true;
    }
    housekeeping();
    if (recv_list_.size() >= capacity) {
        VLOG(2) << "Flow " << flow_id_ << ": fragment " << s << " dropped, the receive list is full";
        return no_entry;
    }
    if (!recv_list_.empty() && recv_list_.back().sequence >= next_seq_) {
        ack_now_ = true;
        VLOG(4) << "GAP 1 " << (recv_list_.back().sequence - next_seq_);
    }
    const std::uint64_t forward = s - o;
    if (forward >= next_seq_) {
        if (recv_list_.empty()) {
            next_seq_ = forward + 1;
        } else {
            for (auto& e : recv_list_) {
                if (e.sequence >= next_seq_ && e.sequence <= forward && e.missing) {
                    e.missing = false;
                    e.abandoned = true;
                }
            }
        }
    }
    // A fragment this far ahead would make the list hold more places than it
    // may ever hold: no sender keeps to the window it was given and sends it.
    if (s >= first_kept() && s - first_kept() >= capacity) {
        LOG(WARNING) << "Flow " << flow_id_ << ": fragment " << s << " is beyond the receive window";
        if (next_seq_ <= s) next_seq_ = s + 1;
        reject(0);
        return no_entry;
    }
    for (std::uint64_t n = recv_list_.empty() ? next_seq_ : recv_list_.back().sequence + 1; n <= s; ++n) {
        recv_entry placeholder;
        placeholder.sequence = n;
        // Everything up to the sender's forward sequence number was given up.
        placeholder.missing = n > forward;
        placeholder.abandoned = n <= forward;
        recv_list_.push_back(std::move(placeholder));
    }
    std::uint64_t index = no_entry;
    if (s < next_seq_) {
        ack_now_ = true;
        if (!(s + 1 == next_seq_ && o == 0))
            VLOG(2) << "Flow " << flow_id_ << ": fragment " << s << " is duplicated to an old segment";
    } else {
        RTMFP_ASSERT(!recv_list_.empty(), "");
        index = s - recv_list_.front().sequence;
        recv_entry& entry = recv_list_[index];
        if (entry.missing) {
            entry.missing = false;
            entry.abandoned = u.abandon;
            entry.fragment_control = u.fragment_control;
            if (u.abandon) ack_now_ = true;
        } else {
            ack_now_ = true;
            VLOG(2) << "Flow " << flow_id_ << ": fragment " << s << " is duplicated";
            index = no_entry;
        }
    }
    complete_in_order();
    prepare_ack();
    if (final_seq_ < next_seq_) {
        ack_now_ = true;
        return index;
    }
    if (!recv_list_.empty() && recv_list_.back().sequence >= next_seq_) {
        ack_now_ = true;
        VLOG(4) << "GAP 2 " << (recv_list_.back().sequence - next_seq_);
    }
    if (recv_list_.size() > capacity - 2) ack_now_ = true;
    if (ack_now_) VLOG(4) << "ack now";
    return index;
}

void RecvFlow::complete_in_order() {
    if (recv_list_.empty() || next_seq_ < recv_list_.front().sequence) return;
    for (std::uint64_t i = next_seq_ - recv_list_.front().sequence; i < recv_list_.size(); ++i) {
        const recv_entry& e = recv_list_[i];
        if (e.missing) break;
        if (opens_message(e.fragment_control)) spans_.push_back({e.sequence, invalid_sequence()});
        if (ends_message(e.fragment_control) && spans_.size() > delivered_ && spans_.back().last == invalid_sequence())
            spans_.back().last = e.sequence;
        if (e.abandoned && spans_.size() > delivered_ &&
            (spans_.back().last == invalid_sequence() || spans_.back().last >= e.sequence))
            spans_.pop_back();
        next_seq_ = e.sequence + 1;
    }
}

void RecvFlow::prepare_ack() {
    received_.clear();
    const std::uint64_t cumulative = next_seq_ ? next_seq_ - 1 : 0;
    ack_size_ = vlu_size(flow_id_) + vlu_size(capacity) + vlu_size(cumulative);
    ack_prepared_ = true;
    if (final_seq_ < next_seq_ && state() != S_FLOW_LINGER) {
        LOG(INFO) << "Recv flow " << flow_id_ << "/" << sid_ << " enter linger state";
        set_state(S_FLOW_LINGER);
        start_timer(linger_ms);
    }
    if (recv_list_.empty() || recv_list_.back().sequence + 1 == next_seq_) return;
    RTMFP_ASSERT(next_seq_ <= recv_list_.back().sequence, " acked_seqn_next <= recv_list.back().sequenceId");
    // Always the ranges form: many deployed senders read only the cumulative
    // part of a bitmap acknowledgement, and would wait out every gap.
    std::uint32_t ranges_size = 0;
    bool in_missing = true;
    std::uint64_t run = 0;
    for (std::uint64_t i = next_seq_ - recv_list_.front().sequence; i < recv_list_.size(); ++i) {
        const recv_entry& e = recv_list_[i];
        const bool missing = e.missing;
        if (missing != in_missing) {
            ranges_size += vlu_size(run - 1);
            run = 0;
            in_missing = missing;
        }
        ++run;
        if (!missing) received_.push_back(e.sequence);
    }
    if (!in_missing) ranges_size += vlu_size(run - 1);
    ack_size_ += ranges_size;
}

void RecvFlow::reject(std::uint16_t code) {
    LOG(INFO) << "Recv Flow " << flow_id_ << "/" << sid_ << " is closed with " << code;
    exception_code_ = code;
    drop_entries(recv_list_.size());
    spans_.clear();
    delivered_ = 0;
    set_state(S_FLOW_CLOSING);
    prepare_ack();
}

void RecvFlow::request_ack() {
    ack_now_ = true;
    if (!ack_prepared_) prepare_ack();
}

bool RecvFlow::has_message() const {
    return delivered_ < spans_.size() && spans_[delivered_].last != invalid_sequence();
}

bool RecvFlow::read_message(Message& m) {
    if (!has_message()) return false;
    const message_span span = spans_[delivered_++];
    RTMFP_ASSERT(span.last < next_seq_, " msg_seqend < acked_seqn_next");
    if (recv_list_.empty() || span.first < recv_list_.front().sequence) {
        LOG(ERROR) << "Flow " << flow_id_ << "/" << sid_
                   << " have unmatched recving list for pending message framgment " << span.first << "-" << span.last;
        return false;
    }
    const std::uint64_t base = recv_list_.front().sequence;
    if (span.last - base >= recv_list_.size()) {
        LOG(ERROR) << "Flow " << flow_id_ << "/" << sid_
                   << " have wrong recving list entry with the pending message spefication " << span.first << "-"
                   << span.last << " without expected entry";
        return false;
    }
    std::size_t total = 0;
    for (std::uint64_t n = span.first; n <= span.last; ++n) {
        const recv_entry& e = recv_list_[n - base];
        const bool fits = !e.abandoned && !e.missing && (n != span.first || opens_message(e.fragment_control)) &&
                          (n != span.last || ends_message(e.fragment_control));
        if (!fits) {
            LOG(ERROR) << "Flow " << flow_id_ << "/" << sid_
                       << " have wrong recving list entry with the pending message spefication " << span.first << "-"
                       << span.last << " at seq " << n;
            return false;
        }
        total += e.length;
    }
    m.reserve(m.size() + total);
    for (std::uint64_t n = span.first; n <= span.last; ++n) {
        recv_entry& e = recv_list_[n - base];
        if (e.length != 0) m.append(store_.data() + e.at, e.length);
        // Read once: the entry stays for the list's order, its bytes go.
        live_bytes_ -= e.length;
        e.length = 0;
    }
    if (delivered_ == spans_.size()) {
        spans_.clear();
        delivered_ = 0;
    }
    if (span.last == recv_list_.back().sequence)
        drop_entries(recv_list_.size());
    else
        trim_store();
    first_message_ = false;
    return true;
}

void RecvFlow::fill_ack(prepared_ack& out) {
    ack_prepared_ = false;
    out.size = ack_size_;
    out.body.flow_id = flow_id_;
    out.body.buffer_blocks = capacity - static_cast<std::uint32_t>(std::min<std::size_t>(recv_list_.size(), capacity));
    out.body.cumulative_ack = next_seq_ ? next_seq_ - 1 : 0;
    out.body.received = std::move(received_);
    received_.clear();
}

bool RecvFlow::take_ack(prepared_ack& out) {
    if (!ack_prepared_) return false;
    fill_ack(out);
    return true;
}

bool RecvFlow::write_ack(std::uint32_t room, prepared_ack& out) {
    if (!ack_prepared_ || room < ack_size_) return false;
    fill_ack(out);
    return true;
}

}  // namespace rtmfplib
