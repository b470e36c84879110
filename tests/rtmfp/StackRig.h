#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rtmfpstack.h"
#include "stack_core_v1.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

namespace rtmfptest {

// The rendezvous server of the tests, a Python process of its own on
// loopback. Its lines tell what it saw; it ends when it is destroyed.
class RendezvousProcess {
public:
    RendezvousProcess();
    ~RendezvousProcess();
    RendezvousProcess(const RendezvousProcess&) = delete;
    RendezvousProcess& operator=(const RendezvousProcess&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url() const { return "rtmfp://127.0.0.1:" + std::to_string(port_); }
    // The next line that begins with prefix, waiting at most timeout.
    std::optional<std::string> line_starting(const std::string& prefix,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // One command line for the process ("close <session id>").
    void command(const std::string& line);
    // Stops and resumes the process: it then answers nothing.
    void pause();
    void resume();

private:
    std::optional<std::string> next_line(std::chrono::steady_clock::time_point give_up);

    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string pending_;
    std::uint16_t port_ = 0;
    bool paused_ = false;
};

// Records every event of the sessions it is the handler of.
class EventRecorder : public rtmfplib::rtmfpstack_events {
public:
    bool on_incoming(const rtmfplib::stack_if::endpoint_record*, const std::uint8_t*,
                     rtmfplib::stack_interface_session* session) override;
    void on_connected(std::uint32_t code) override { connected.push_back(code); }
    void on_closed(std::uint32_t code) override { closed.push_back(code); }
    void on_written(std::uint64_t flow_id, std::uint32_t code) override { written.push_back({flow_id, code}); }
    void on_message(std::uint64_t flow_id, rtmfplib::Message* message, std::uint32_t code) override;
    void on_flow_opened(std::uint64_t flow_id, std::int32_t* kind) override {
        opened.push_back({flow_id, kind ? *kind : -1});
    }
    void on_flow_closed(std::uint32_t code, std::uint64_t flow_id) override { flow_closed.push_back({flow_id, code}); }

    std::vector<std::uint32_t> connected;
    std::vector<std::uint32_t> closed;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> written;
    // Flow id and the message's bytes as text.
    std::vector<std::pair<std::uint64_t, std::string>> messages;
    std::vector<std::pair<std::uint64_t, std::int32_t>> opened;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> flow_closed;
    std::vector<rtmfplib::stack_interface_session*> incoming;
    // The handler given to every incoming session, which is kept.
    EventRecorder* incoming_events = nullptr;
};

struct StackDeleter {
    void operator()(rtmfplib::rtmfpstack* stack) const { rtmfplib::destroy_rtmfpstack(stack); }
};
using StackPtr = std::unique_ptr<rtmfplib::rtmfpstack, StackDeleter>;

// A stack as the registry makes it (version 1, generation 1, mode 0).
StackPtr make_stack();
// A stack over the given core, which it owns.
StackPtr make_stack(rtmfplib::stack_core::st::v1* core);

// Polls every stack until done() or the time-out (real time).
bool poll_until(std::initializer_list<rtmfplib::rtmfpstack*> stacks, const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

std::string hex(const std::uint8_t* bytes, std::size_t size);

// Virtual time for a stack's core: a clock that moves only when told, and
// timers that expire on it. Expirations come through the core's I/O service,
// as real ones do.
class VirtualTime {
public:
    VirtualTime() = default;
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;

    rtmfplib::stack_core::st::core_options options();
    std::int64_t now_ms() const { return (clock_.now_ns() - start_ns_) / 1000000; }
    // Moves the clock to the earliest pending expiry and lets every timer due
    // by then expire; false when no timer waits.
    bool advance_to_next();

    struct pending {
        std::int64_t due_ns;
        std::function<void(bool)> done;
        rtmfplib::impl::private_io* io;
    };

private:
    class timer;

    ManualClock clock_;
    const std::int64_t start_ns_ = clock_.now_ns();
    std::vector<std::shared_ptr<std::optional<pending>>> timers_;
};

}  // namespace rtmfptest
