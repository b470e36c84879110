#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "Core_Interface.h"
#include "rtmfp_timer.h"

namespace rtmfplib::impl {
struct core_collections;
class private_io;
}  // namespace rtmfplib::impl

namespace rtmfplib::stack_core::st {

struct core_options {
    // The clock of the sessions and timer stages, and where their timers
    // come from (their completions must come through the given service);
    // null: the steady clock and the service's own timers.
    const impl::clock_source* clock = nullptr;
    std::function<std::unique_ptr<impl::wait_timer>(impl::private_io&)> make_timer;
    // Whether arenas open an IPv6 socket beside the IPv4 one.
    bool ipv6 = true;
    // How long exit waits for the closing packets of the open sessions.
    std::uint32_t exit_deadline_ms = 2000;
};

// The protocol core: the private I/O service, the sessions and their arenas
// with their sockets, and the stages between them. Nothing runs, and no
// socket opens, until it is wired by init and polled.
class v1 : public Core_Interface {
public:
    explicit v1(core_options options = {});
    ~v1() override;
    v1(const v1&) = delete;
    v1& operator=(const v1&) = delete;

    bool init(Interface_Notify_Queue* notifications) override;
    Interface_Task_Queue& get_task_q(Interface_Task_Alloc& tasks) override;
    void set_msg_alloc(Interface_Msg_Alloc& messages) override;
    void exit() override;
    std::uint32_t poll(std::int32_t& error) override;

    // The sessions, indexes and arenas, for looking inside.
    impl::core_collections& collections();
    // Where tasks enter, for a task that no interface operation makes.
    Interface_Task_Queue& task_queue();
    // Datagrams handed to the sockets, and how many of them completed.
    std::uint64_t sends_started() const;
    std::uint64_t sends_completed() const;

private:
    struct parts;
    std::unique_ptr<parts> p_;
};

}  // namespace rtmfplib::stack_core::st

namespace rtmfplib::stack_core {
// The registered core factory of version 1.
Core_Interface* create_core();
}  // namespace rtmfplib::stack_core
