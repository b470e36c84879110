#pragma once
#include <cstdint>

#include "datagram_tasks.h"
#include "hosting_tasks.h"
#include "rtmfp_handlers_core.h"

namespace rtmfplib::impl {

// Keeps one receive going on every bound socket: a received datagram goes on
// to decryption and a fresh task starts the next receive; a runt datagram is
// dropped and its task receives again; after a socket error the task waits
// before it receives again, and on a closed arena it ends.
class IORecv_Handler : public handler_t::handler_core {
public:
    // The smallest datagram worth decrypting.
    static constexpr std::uint32_t smallest_datagram = 6;
    static constexpr std::int32_t retry_after_ms = 5000;

    IORecv_Handler();

    handler_t::in_queue<task::datagram_in> completed_in;
    handler_t::in_queue<recv_retry> retry_in;

    handler_t::queue_adapter<recv_retry> retry_out;
    handler_t::queue_adapter<task::datagram_in> receive_again_out;
    handler_t::queue_adapter<task::datagram_in> received_out;

    // The pool the receive tasks come from: a retry that is given back
    // unused returns its datagram there.
    void set_datagram_pool(task_allocator<task::datagram_in>& pool) { datagram_pool_ = &pool; }

private:
    handler_t::handled on_completed(task::datagram_in& datagram);
    handler_t::handled on_retry_due(recv_retry& retry);
    void hold_for_retry(task::datagram_in& datagram);
    void pass_on(task::datagram_in& datagram);

    task_allocator<task::datagram_in>* datagram_pool_ = nullptr;
};

}  // namespace rtmfplib::impl
