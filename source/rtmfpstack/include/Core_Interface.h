#pragma once
#include <cstdint>

namespace rtmfplib {

class Interface_Notify_Queue;
class Interface_Task_Alloc;
class Interface_Task_Queue;
class Interface_Msg_Alloc;

// The protocol core of a stack as its interface side sees it. Calling order:
// init, then set_msg_alloc and get_task_q in either order, any number of
// polls, exit, and destruction.
class Core_Interface {
public:
    virtual ~Core_Interface() = default;

    // Binds the core's notifications to the interface's queue and wires the
    // stages. false (logged) when the queue is missing or the core was
    // already wired: the core then stays inert and opens no socket.
    virtual bool init(Interface_Notify_Queue* notifications) = 0;
    // The core's task queue; spent tasks go back to tasks. Only after init.
    virtual Interface_Task_Queue& get_task_q(Interface_Task_Alloc& tasks) = 0;
    virtual void set_msg_alloc(Interface_Msg_Alloc& messages) = 0;
    // Ends every session (sending the closing packets of the open ones,
    // waiting for them at most the exit deadline) and stops the I/O service.
    virtual void exit() = 0;
    // One pass without blocking: the ready I/O completions, then the stages
    // on what they queued. Returns how many completions ran; a system error
    // of the I/O service sets error and returns 0.
    virtual std::uint32_t poll(std::int32_t& error) = 0;
};

}  // namespace rtmfplib
