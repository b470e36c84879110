#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "asio_netimpl.h"
#include "datagram_tasks.h"
#include "rtmfp_handlers_core.h"

namespace rtmfplib::impl {

// The stage at the sockets. A datagram_in pushed to it starts one receive on
// its arena's socket of its family, a datagram_out one send; each completion
// comes back inside a poll and is queued to its out-queue, which the core's
// poll then runs (commit). A datagram for a family the arena has no socket of
// goes back to its pool at once.
//
// So that a busy socket costs few system calls, a receive first takes a
// datagram that already waits and completes at once, up to a number per poll
// (then it waits as usual, letting the poll end and the timers run); sends
// are gathered and go out together when enough are waiting and at the end of
// every poll (flush_sends), in the order they came.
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
    // Sends what was gathered; returns how many went.
    std::uint32_t flush_sends();

    // Receives completed at once per poll; sends gathered before they go.
    static constexpr std::uint32_t receives_per_poll = 128;
    static constexpr std::size_t sends_per_flush = 64;

private:
    handler_t::handled start_receive(task::datagram_in& datagram);
    handler_t::handled start_send(task::datagram_out& datagram);
    void receive_done(task::datagram_in& datagram, int error, std::size_t size, const endpoint& from, bool is_ipv6);
    void send_done(task::datagram_out& datagram, int error);
    void send_later(task::datagram_out& datagram);

    std::uint32_t receive_budget_ = receives_per_poll;
    std::vector<task::datagram_out*> gathered_;
    // Swapped with gathered_ while a flush runs.
    std::vector<task::datagram_out*> flushing_;
    std::vector<asio_netimpl::outgoing> outgoing_;

    // Completions that come after the stage went must not reach into it.
    std::shared_ptr<NetIO_Handler*> alive_;
};

}  // namespace rtmfplib::impl
