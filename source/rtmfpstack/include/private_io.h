#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "rtmfp_timer.h"

namespace boost::asio {
class io_context;
}

namespace rtmfplib::impl {

// The stack's private I/O service. The stack has no thread of its own: the
// thread that polls runs every completion, and after the completions the
// commits that run the stages on what the completions queued.
class private_io {
public:
    private_io();
    ~private_io();
    private_io(const private_io&) = delete;
    private_io& operator=(const private_io&) = delete;

    // Queues fn to run in a later poll; any thread may call it.
    void post(std::function<void()> fn);

    // A timer whose completions run in this service's polls.
    std::unique_ptr<wait_timer> make_timer();

    // Runs after the completions of every poll that ran at least one, in the
    // order added.
    void add_commit(std::function<std::uint32_t()> commit);
    // Runs at the end of every poll, after the commits, even when no
    // completion ran (work queued outside a poll, as at exit, goes out too).
    void add_flush(std::function<std::uint32_t()> flush);

    // Runs the ready completions without blocking, then the commits and the
    // flushes; returns
    // the number of completions run. A system error of the service sets error
    // to its code and returns 0. Any other failure is logged and contained,
    // so the poll always comes back to its caller.
    std::size_t poll(std::int32_t& error);

    // Lets the service run out of work (at exit) and runs what is left.
    std::size_t run_out();

private:
    // The library's own I/O objects (sockets) are made on the service.
    friend boost::asio::io_context& io_context_of(private_io& io);

    struct state;
    std::unique_ptr<state> state_;
};

boost::asio::io_context& io_context_of(private_io& io);

}  // namespace rtmfplib::impl
