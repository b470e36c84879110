#pragma once
#include <cstdint>
#include <memory>

#include "datagram_tasks.h"
#include "rtmfp_handlers_core.h"

namespace rtmfplib::impl {

// The stage at the sockets. A datagram_in pushed to it starts one receive on
// its arena's socket of its family, a datagram_out one send; each completion
// comes back inside a poll and is queued to its out-queue, which the core's
// poll then runs (commit). A datagram for a family the arena has no socket of
// goes back to its pool at once.
class NetIO_Handler : public handler_t::handler_core {
public:
    NetIO_Handler();
    ~NetIO_Handler();

    handler_t::in_queue<task::datagram_in> receive_in;
    handler_t::in_queue<task::datagram_out> send_in;

    handler_t::queue_adapter<task::datagram_in> received_out;
    handler_t::queue_adapter<task::datagram_out> sent_out;

    // Runs the stages on the completions queued since the last commit.
    std::uint32_t commit();

private:
    handler_t::handled start_receive(task::datagram_in& datagram);
    handler_t::handled start_send(task::datagram_out& datagram);

    // Completions that come after the stage went must not reach into it.
    std::shared_ptr<NetIO_Handler*> alive_;
};

}  // namespace rtmfplib::impl
