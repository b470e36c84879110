#pragma once
#include <cstdint>

#include "rtmfp_queue.h"
#include "rtmfp_ref.h"

namespace rtmfplib {

class Session;

namespace task {
struct datagram_in;
}

namespace impl {

// What the timer stages read of the session a hosted task concerns. A session
// carries the counter its counted references share.
class hosting_session {
public:
    virtual ~hosting_session() = default;
    virtual std::int32_t hosting_state() const = 0;
    // The session was created with an id its creator supplied (this end
    // started it).
    virtual bool has_supplied_id() const = 0;
    // Milliseconds left until the retransmission timer of the session's
    // send flows runs out.
    virtual std::int32_t flows_timer_remaining_ms() const = 0;
    // The stack's own session behind this one; null for any other kind.
    virtual Session* as_session() { return nullptr; }

    ref_counter refs;
};

// The common head of every hosted task.
struct delay_hosting {
    // Milliseconds still to wait after the current step.
    std::int32_t remaining_ms = 0;
    // Milliseconds of the timer stage's clock at which the current step ends.
    std::int64_t due_ms = 0;
};

// A wait request between a timer stage and its timer; on the way back a set
// stop flag means the wait ended without expiring.
struct timeout_notify {
    std::uint32_t wait_ms = 0;
    bool stop = false;
};

// The shutdown signal of a timer stage.
struct exit_notify {};

// A datagram whose receive is to be started again later. Given back unused,
// it gives its datagram back to the datagram's own pool.
struct recv_retry : delay_hosting {
    task::datagram_in* datagram = nullptr;
    task_allocator<task::datagram_in>* datagram_pool = nullptr;

    void reset() {
        if (datagram && datagram_pool) datagram_pool->recycle(datagram);
        *this = recv_retry{};
    }
};

}  // namespace impl

namespace task {

// Work to be done when a delay has passed, for one session.
struct delay_hosting : impl::delay_hosting {
    // Set by the stage that hosts the task; says which timer of the session
    // this is.
    std::uint32_t hosting_id = 0;
    counted_ref<impl::hosting_session> session;
};

}  // namespace task
}  // namespace rtmfplib
