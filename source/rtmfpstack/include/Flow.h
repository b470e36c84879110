#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "byte_writer.h"
#include "flow_signature.h"
#include "handler_failure.h"
#include "rtmfp_timer.h"
#include "timer_keys.h"

// What send and receive flows share: their numbers, their state, their own
// timer, and the set of one direction that a session keeps them in.
namespace rtmfplib {

enum flow_state : std::int32_t { S_FLOW_OPEN = 0, S_FLOW_CLOSING = 1, S_FLOW_LINGER = 2 };

// What the creator of a flow gives it.
struct flow_params {
    std::uint32_t sid = 0;
    std::uint64_t flow_id = 0;
    std::uint64_t associated_flow_id = invalid_sequence();
    // Null: the flow has no signature.
    const std::int32_t* metadata_kind = nullptr;
    std::uint32_t slot = 0;
    std::uint32_t stream_index = 0;
};

// The key under which a flow waits in the linger stage (timer_keys.h).
using hosting_key = std::uint32_t;

class Flow {
public:
    Flow(std::int32_t direction, const flow_params& params, const impl::clock_source& clock);
    virtual ~Flow() = default;
    Flow(const Flow&) = delete;
    Flow& operator=(const Flow&) = delete;

    std::uint32_t sid() const { return sid_; }
    std::uint64_t flow_id() const { return flow_id_; }
    std::uint64_t associated_flow_id() const { return associated_flow_id_; }
    std::int32_t metadata_kind() const { return metadata_kind_; }
    std::uint32_t slot() const { return slot_; }
    std::uint32_t stream_index() const { return stream_index_; }
    std::uint16_t exception_code() const { return exception_code_; }
    std::int32_t state() const { return state_.load(); }
    hosting_key key() const { return impl::timer_key::for_flow(direction_, slot_); }

    // Milliseconds until the flow's own timer runs out (negative after).
    std::int64_t timer_remaining_ms() const;

protected:
    void set_state(std::int32_t state) { state_.store(state); }
    void start_timer(std::int64_t ms);

    const impl::clock_source& clock_;
    const std::int64_t created_ns_;
    std::atomic<std::int64_t> timer_ns_{0};
    const std::int32_t direction_;
    const std::uint32_t sid_;
    const std::uint64_t flow_id_;
    std::uint64_t associated_flow_id_;
    std::int32_t metadata_kind_;
    const std::uint32_t slot_;
    const std::uint32_t stream_index_;
    std::uint16_t exception_code_ = 0;

private:
    std::atomic<std::int32_t> state_{S_FLOW_OPEN};
};

namespace impl {

// A flow set's one timer entry in the timer stage. Each new entry steps the
// generation, which makes every older entry stale (timer_keys.h).
class hosting_ticket {
public:
    explicit hosting_ticket(std::uint8_t direction) : direction_(direction) {}

    bool hosted() const { return hosted_; }
    void unhost() { hosted_ = false; }
    // Marks the set hosted and returns the key of its new entry.
    std::uint32_t take_hosting();
    bool current(std::uint32_t key) const { return timer_key::same_generation(key, generation_.load()); }

private:
    std::uint8_t direction_;
    bool hosted_ = false;
    std::atomic<std::uint32_t> generation_{0};
};

// The flows of one direction of a session, by id and by slot. A new flow
// takes the first empty slot; a freed one leaves its slot empty.
template <class F>
class flow_set {
public:
    F* find(std::uint64_t flow_id) const {
        auto found = by_id_.find(flow_id);
        return found == by_id_.end() ? nullptr : found->second;
    }
    F& get(std::uint64_t flow_id) const {
        F* flow = find(flow_id);
        if (!flow) throw flow_notexist_fail("Flow not exist");
        return *flow;
    }
    // Null for an empty slot; a slot outside the set raises out_of_range.
    F* at_slot(std::uint32_t slot) const { return slots_.at(slot).get(); }
    std::uint32_t slot_count() const { return static_cast<std::uint32_t>(slots_.size()); }
    std::size_t size() const { return by_id_.size(); }

    // The slot and stream index a new flow takes.
    flow_params next_params(std::uint32_t sid, std::uint64_t flow_id) const {
        flow_params p;
        p.sid = sid;
        p.flow_id = flow_id;
        p.slot = first_free_slot();
        p.stream_index = stream_counter_;
        return p;
    }
    F& add(std::unique_ptr<F> flow) {
        ++stream_counter_;
        const std::uint32_t slot = flow->slot();
        if (slot == slots_.size()) slots_.emplace_back();
        F& added = *flow;
        by_id_[added.flow_id()] = &added;
        slots_[slot] = std::move(flow);
        return added;
    }
    void free(std::uint32_t slot) {
        if (slot >= slots_.size() || !slots_[slot]) return;
        by_id_.erase(slots_[slot]->flow_id());
        slots_[slot].reset();
    }

    // Visits every flow once, from the cursor on; visit returns false to
    // stop there, which leaves the cursor at that flow.
    template <class Visit>
    bool visit_from_cursor(Visit visit) {
        const std::uint32_t n = slot_count();
        if (n == 0) return true;
        const std::uint32_t start = cursor_ % n;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t at = (start + i) % n;
            if (F* flow = slots_[at].get(); flow && !visit(*flow)) {
                cursor_ = at;
                return false;
            }
        }
        cursor_ = start;
        return true;
    }
    std::uint32_t cursor() const { return cursor_; }
    void set_cursor(std::uint32_t cursor) { cursor_ = cursor; }

    hosting_ticket ticket;

protected:
    explicit flow_set(std::uint8_t direction) : ticket(direction) {}

private:
    std::uint32_t first_free_slot() const {
        for (std::uint32_t i = 0; i < slots_.size(); ++i)
            if (!slots_[i]) return i;
        return static_cast<std::uint32_t>(slots_.size());
    }

    std::map<std::uint64_t, F*> by_id_;
    std::vector<std::unique_ptr<F>> slots_;
    std::uint32_t cursor_ = 0;
    std::int32_t stream_counter_ = 0;
};

}  // namespace impl
}  // namespace rtmfplib
