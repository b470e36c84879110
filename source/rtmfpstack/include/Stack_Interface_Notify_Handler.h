#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "rtmfp_handlers_core.h"
#include "stack_if_queues.h"

namespace rtmfplib::impl {

// Hands each notification of the interface's queue to the session it is
// about, then frees it. A notification whose session is gone is dropped with
// whatever it carries.
class Stack_Interface_Notify_Handler : public handler_t::handler_core {
public:
    // Makes the interface session of a session the far end opened.
    using create_session_fn = std::function<std::shared_ptr<Interface_Session>(std::uint32_t session_id)>;

    Stack_Interface_Notify_Handler(task_queue<stack_async_op_task>& notifications, create_session_fn create_session);

    // Dispatches every waiting notification; returns how many it took. Called
    // again from inside a notification's handling, it returns 0 at once and
    // the running call takes the new ones.
    std::uint32_t process_tasks() { return in_.handle_all(notifications_); }
    std::uint32_t process_one() { return in_.handle_one(notifications_); }

private:
    handler_t::handled dispatch(stack_async_op_task& notification);
    void connected(stack_if::stacknotify_sessconn& notification);

    task_queue<stack_async_op_task>& notifications_;
    create_session_fn create_session_;
    handler_t::in_queue<stack_async_op_task> in_;
};

}  // namespace rtmfplib::impl
