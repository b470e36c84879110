#include "Stack_Interface_Notify_Handler.h"

#include "rtmfp_assert.h"

namespace rtmfplib::impl {

using stack_if::visitor_lock;

Stack_Interface_Notify_Handler::Stack_Interface_Notify_Handler(task_queue<stack_async_op_task>& notifications,
                                                               create_session_fn create_session)
    : notifications_(notifications),
      create_session_(std::move(create_session)),
      in_(*this, [this](stack_async_op_task& n) { return dispatch(n); }) {}

handler_t::handled Stack_Interface_Notify_Handler::dispatch(stack_async_op_task& notification) {
    const std::uint32_t optype = notification.optype();
    RTMFP_ASSERT(optype >= stack_async_op_task::NOTIFY_BEGIN, "");
    switch (optype) {
        case stack_if::NOTIFY_SESSCONN: connected(static_cast<stack_if::stacknotify_sessconn&>(notification)); break;
        case stack_if::NOTIFY_SESSCLOSE:
        case stack_if::NOTIFY_WRITEMSG:
        case stack_if::NOTIFY_READMSG:
        case stack_if::NOTIFY_FIRSTREADMSG:
        case stack_if::NOTIFY_FLOWEXC: {
            auto& about = static_cast<stack_if::stacknotify_sessbasic&>(notification);
            visitor_lock lock(about.visitor);
            if (lock.session()) lock.session()->apply(about);
            break;
        }
        default: LOG(WARNING) << "Unknown notification type " << optype;
    }
    return handler_t::handled::finished;
}

void Stack_Interface_Notify_Handler::connected(stack_if::stacknotify_sessconn& notification) {
    if (notification.session_id % 2 == 0) {
        visitor_lock lock(notification.visitor);
        if (lock.session()) lock.session()->apply(notification);
        return;
    }
    // The far end opened this session: its interface session is made here,
    // and the visitor leads to the server session the peer came through.
    std::shared_ptr<Interface_Session> responder = create_session_(notification.session_id);
    if (!responder) return;
    responder->apply(notification);
    visitor_lock lock(notification.visitor);
    if (lock.session())
        lock.session()->adopt_peer(responder);
    else
        responder->release();
}

}  // namespace rtmfplib::impl
