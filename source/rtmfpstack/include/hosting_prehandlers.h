#pragma once
#include <cstdint>

#include "hostinghandler.h"
#include "session_state.h"

// The five timer stages of the stack and the rule each applies to a task that
// falls due. A task without a session is delivered.
namespace rtmfplib::impl {

namespace hosting_rules {

inline bool session_open(const task::delay_hosting& item) {
    if (!item.session) return false;
    const std::int32_t state = item.session->hosting_state();
    return state == S_OPEN || state == S_OPENLINGER;
}

}  // namespace hosting_rules

// Receive retries, in arrival order; never held past their first due time.
struct IORecv_Hosting_Prehandler {
    using item_type = recv_retry;
    static constexpr bool first_in_first_out = true;
    static constexpr std::int32_t rearm_tolerance_ms = 1000;
    std::int32_t due_remaining(const recv_retry&) const { return 0; }
};

// Handshake retransmission and give-up: an initiator session past keying no
// longer needs its handshake timer.
struct HSMgr_Hosting_Prehandler {
    using item_type = task::delay_hosting;
    static constexpr bool first_in_first_out = false;
    static constexpr std::int32_t rearm_tolerance_ms = 1000;
    std::int32_t due_remaining(const task::delay_hosting& item) const {
        if (!item.session) return 0;
        if (item.session->has_supplied_id() && item.session->hosting_state() >= S_OPEN_FAILED) return 0;
        return item.remaining_ms;
    }
};

// Session keep-alive and close timers: a failed, lingering or closed session
// gets its timer at once.
struct SessMgr_Hosting_Prehandler {
    using item_type = task::delay_hosting;
    static constexpr bool first_in_first_out = false;
    static constexpr std::int32_t rearm_tolerance_ms = 25;
    std::int32_t due_remaining(const task::delay_hosting& item) const {
        if (!item.session) return 0;
        const std::int32_t state = item.session->hosting_state();
        if (state == S_OPEN_FAILED || state == S_OPENLINGER || state == S_CLOSED) return 0;
        return item.remaining_ms;
    }
};

// Retransmission, acknowledgement and pacing timers of the flows. The flow
// set's own timer moves while the task waits, so the remaining delay is read
// from it; bit 0 (acknowledgements) or bit 1 (pacing) of the hosting id marks
// a task that is not the flow set's timer.
struct Flows_Timeout_Hosting_Prehandler {
    using item_type = task::delay_hosting;
    static constexpr bool first_in_first_out = false;
    static constexpr std::int32_t rearm_tolerance_ms = 10;
    std::int32_t due_remaining(const task::delay_hosting& item) const {
        if ((item.hosting_id & 3u) != 0 || !hosting_rules::session_open(item)) return 0;
        return item.session->flows_timer_remaining_ms();
    }
};

// Flow linger: a flow lingers only while its session is open.
struct Flow_Linger_Hosting_Prehandler {
    using item_type = task::delay_hosting;
    static constexpr bool first_in_first_out = false;
    static constexpr std::int32_t rearm_tolerance_ms = 3000;
    std::int32_t due_remaining(const task::delay_hosting& item) const {
        return hosting_rules::session_open(item) ? item.remaining_ms : 0;
    }
};

using IORecv_Hosting_Handler = hosting_handler_t<IORecv_Hosting_Prehandler>;
using HSMgr_Hosting_Handler = hosting_handler_t<HSMgr_Hosting_Prehandler>;
using SessMgr_Hosting_Handler = hosting_handler_t<SessMgr_Hosting_Prehandler>;
using Flows_Timeout_Hosting_Handler = hosting_handler_t<Flows_Timeout_Hosting_Prehandler>;
using Flow_Linger_Hosting_Handler = hosting_handler_t<Flow_Linger_Hosting_Prehandler>;

}  // namespace rtmfplib::impl
