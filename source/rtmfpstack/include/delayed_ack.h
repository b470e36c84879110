#pragma once
#include <cstdint>

namespace rtmfplib::impl {

// The delayed acknowledgement of a session's receive flows and its one entry
// in the timer stage. A packet that leaves its acknowledgement for later
// sets a deadline; an entry already waiting in the stage serves it when it
// comes due no later than the deadline, and is simply held again for the
// rest when it comes early. So the stage holds one live entry per set
// instead of one per pair of packets, and never pops stale ones.
class delayed_ack {
public:
    enum class due_result { drop, wait_again, acknowledge };

    // An acknowledgement is wanted by deadline_ns (the session clock's
    // time). True when a new entry must be posted for it: none is waiting,
    // or the waiting one is due after the deadline.
    bool want_by(std::int64_t deadline_ns);
    bool wanted() const { return wanted_; }
    // Acknowledgements went out: the waiting entry has nothing to do.
    void acknowledged() { wanted_ = false; }

    // The waiting entry came due at now_ns. wait_again sets remaining_ms,
    // the wait still to go; drop and acknowledge leave no entry waiting.
    due_result due(std::int64_t now_ns, std::int32_t& remaining_ms);

private:
    bool wanted_ = false;
    bool waiting_ = false;
    std::int64_t deadline_ns_ = 0;
    std::int64_t entry_due_ns_ = 0;
};

}  // namespace rtmfplib::impl
