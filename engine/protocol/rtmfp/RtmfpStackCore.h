#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/protocol/base/Timer.h"
#include "simple_sink.h"

namespace boost::asio {
class io_context;
}

namespace rtmfplib {
class rtmfpstack;
}

namespace protocol::rtmfp {

class RtmfpStackHolder;

// The one RTMFP stack of the process and its owner on the engine thread: it
// makes the stack, takes the stack's log lines into the engine log, and polls
// the stack from passes on the engine's I/O service, so every stack event runs
// on the engine thread. It lives as long as passes keep polling: a holder
// keeps them going, and the pass after the last holder has stopped the
// stack is the last.
class RtmfpStackCore : public rtmfplib::simple_sink, public std::enable_shared_from_this<RtmfpStackCore> {
public:
    using StackFactory = std::function<rtmfplib::rtmfpstack*()>;

    // The holder every RTMFP manager shares: the one alive, else a new one
    // with a new stack, polled at once. The first caller's I/O service
    // serves every later one.
    static std::shared_ptr<RtmfpStackHolder> instance(boost::asio::io_context& ioService);
    // The same with the stack made by create (tests).
    static std::shared_ptr<RtmfpStackHolder> instance(boost::asio::io_context& ioService, const StackFactory& create);

    RtmfpStackCore(boost::asio::io_context& ioService, const StackFactory& create);
    ~RtmfpStackCore() override;
    RtmfpStackCore(const RtmfpStackCore&) = delete;
    RtmfpStackCore& operator=(const RtmfpStackCore&) = delete;

    // Null when the stack could not be made.
    rtmfplib::rtmfpstack* stack() const { return stack_; }
    // One polling pass; schedules the next one. index: how many idle passes
    // came before it, at most 4.
    void poll(int index);
    void on_log(std::uint32_t level, const char* text, std::int32_t length) override;

    // Milliseconds between idle passes, by how many came before.
    static constexpr std::int64_t kIdleWaitMs[5] = {0, 5, 10, 15, 20};

private:
    void schedule(std::int64_t waitMs, int nextIndex);

    boost::asio::io_context& ioService_;
    rtmfplib::rtmfpstack* stack_ = nullptr;
    base::Timer timer_;
};

// What the managers hold: letting go of the last one stops the stack; the
// next pass then ends the polling and the core with it.
class RtmfpStackHolder {
public:
    explicit RtmfpStackHolder(std::shared_ptr<RtmfpStackCore> core) : core_(std::move(core)) {}
    ~RtmfpStackHolder();
    RtmfpStackHolder(const RtmfpStackHolder&) = delete;
    RtmfpStackHolder& operator=(const RtmfpStackHolder&) = delete;

    RtmfpStackCore& core() const { return *core_; }
    rtmfplib::rtmfpstack* stack() const { return core_->stack(); }

private:
    std::shared_ptr<RtmfpStackCore> core_;
};

}  // namespace protocol::rtmfp
