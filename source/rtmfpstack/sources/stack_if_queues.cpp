#include "stack_if_queues.h"

#include <new>

#include "rtmfp_assert.h"

namespace rtmfplib {

namespace stack_if {

visitor_slot::~visitor_slot() {
    if (visitor && visitor != embedded_) visitor->release();
}

void visitor_slot::fill_visitor(const Interface_Sess_Visitor* source) {
    if (visitor && source) {
        visitor->assign(source);
    } else if (visitor) {
        if (visitor != embedded_) visitor->release();
        visitor = nullptr;
    } else if (source) {
        visitor = source->clone();
    }
}

}  // namespace stack_if

namespace stack_if_impl {

namespace {

template <class T>
T* make_item() {
    return new (std::nothrow) T();
}

}  // namespace

stack_async_op_task* interface_item_alloc::alloc() {
    RTMFP_ASSERT(0, " This method should not be called");
    return nullptr;
}

void interface_item_alloc::recycle(stack_async_op_task* item) { items_->free(item); }

stack_if::stacknotify_sessconn* notify_alloc_impl::alloc_sessconn() {
    return make_item<stack_if::stacknotify_sessconn>();
}
stack_if::stacknotify_sessclose* notify_alloc_impl::alloc_sessclose() {
    return make_item<stack_if::stacknotify_sessclose>();
}
stack_if::stacknotify_writemsg* notify_alloc_impl::alloc_writemsg() {
    return make_item<stack_if::stacknotify_writemsg>();
}
stack_if::stacknotify_readmsg* notify_alloc_impl::alloc_readmsg() { return make_item<stack_if::stacknotify_readmsg>(); }
stack_if::stacknotify_firstreadmsg* notify_alloc_impl::alloc_firstreadmsg() {
    return make_item<stack_if::stacknotify_firstreadmsg>();
}
stack_if::stacknotify_flowexc* notify_alloc_impl::alloc_flowexc() { return make_item<stack_if::stacknotify_flowexc>(); }
void notify_alloc_impl::free(stack_async_op_task* item) { delete item; }

stack_if::stacktask_conn* task_alloc_impl::alloc_conn() { return make_item<stack_if::stacktask_conn>(); }
stack_if::stacktask_connpeer* task_alloc_impl::alloc_connpeer() { return make_item<stack_if::stacktask_connpeer>(); }
stack_if::stacktask_closesess* task_alloc_impl::alloc_closesess() { return make_item<stack_if::stacktask_closesess>(); }
stack_if::stacktask_firstwritemsg* task_alloc_impl::alloc_firstwritemsg() {
    return make_item<stack_if::stacktask_firstwritemsg>();
}
stack_if::stacktask_bindpeer* task_alloc_impl::alloc_bindpeer() { return make_item<stack_if::stacktask_bindpeer>(); }
stack_if::stacktask_writemsg* task_alloc_impl::alloc_writemsg() { return make_item<stack_if::stacktask_writemsg>(); }
stack_if::stacktask_dropmsg* task_alloc_impl::alloc_dropmsg() { return make_item<stack_if::stacktask_dropmsg>(); }
stack_if::stacktask_closeflow* task_alloc_impl::alloc_closeflow() { return make_item<stack_if::stacktask_closeflow>(); }
void task_alloc_impl::free(stack_async_op_task* item) { delete item; }

}  // namespace stack_if_impl
}  // namespace rtmfplib
