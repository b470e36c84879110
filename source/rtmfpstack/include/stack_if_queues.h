#pragma once
#include "rtmfp_handlers_core.h"
#include "rtmfp_queue.h"
#include "stack_if_tasks.h"

// The allocators and queues between the interface side and the core.
namespace rtmfplib {

using stack_if::stack_async_op_task;

// Frees the items of one side; every item made through an allocator is given
// back through the same allocator's free.
class Interface_Item_Alloc {
public:
    virtual ~Interface_Item_Alloc() = default;
    virtual void free(stack_async_op_task* item) = 0;
};

// Makes the notifications the core sends; null when nothing could be made.
class Interface_Notify_Alloc : public Interface_Item_Alloc {
public:
    virtual stack_if::stacknotify_sessconn* alloc_sessconn() = 0;
    virtual stack_if::stacknotify_sessclose* alloc_sessclose() = 0;
    virtual stack_if::stacknotify_writemsg* alloc_writemsg() = 0;
    virtual stack_if::stacknotify_readmsg* alloc_readmsg() = 0;
    virtual stack_if::stacknotify_firstreadmsg* alloc_firstreadmsg() = 0;
    virtual stack_if::stacknotify_flowexc* alloc_flowexc() = 0;
};

// Makes the tasks the interface's sessions send; null when nothing could be
// made.
class Interface_Task_Alloc : public Interface_Item_Alloc {
public:
    virtual stack_if::stacktask_conn* alloc_conn() = 0;
    virtual stack_if::stacktask_connpeer* alloc_connpeer() = 0;
    virtual stack_if::stacktask_closesess* alloc_closesess() = 0;
    virtual stack_if::stacktask_firstwritemsg* alloc_firstwritemsg() = 0;
    virtual stack_if::stacktask_bindpeer* alloc_bindpeer() = 0;
    virtual stack_if::stacktask_writemsg* alloc_writemsg() = 0;
    virtual stack_if::stacktask_dropmsg* alloc_dropmsg() = 0;
    virtual stack_if::stacktask_closeflow* alloc_closeflow() = 0;
};

// Where the core puts its notifications; the interface takes them out in its
// own poll step.
class Interface_Notify_Queue {
public:
    virtual ~Interface_Notify_Queue() = default;
    virtual Interface_Notify_Alloc& alloc() = 0;
    virtual void push(stack_async_op_task* notification) = 0;
};

// Where the interface puts its tasks; the core takes them in a later poll.
// push may be called from any thread.
class Interface_Task_Queue {
public:
    virtual ~Interface_Task_Queue() = default;
    virtual Interface_Task_Alloc& alloc() = 0;
    virtual void push(stack_async_op_task* task) = 0;
};

// Makes the message objects of received data.
class Interface_Msg_Alloc {
public:
    virtual ~Interface_Msg_Alloc() = default;
    virtual Message* create_message() = 0;
};

namespace stack_if_impl {

// The pool view of a queue whose items the other side makes: spent items go
// back through that side's free; making one here is a fault of the stack.
class interface_item_alloc : public task_allocator<stack_async_op_task> {
public:
    interface_item_alloc() = default;
    explicit interface_item_alloc(Interface_Item_Alloc& items) : items_(&items) {}

    void install(Interface_Item_Alloc& items) { items_ = &items; }
    stack_async_op_task* alloc() override;
    void recycle(stack_async_op_task* item) override;

private:
    Interface_Item_Alloc* items_ = nullptr;
};

class notify_alloc_impl : public Interface_Notify_Alloc {
public:
    stack_if::stacknotify_sessconn* alloc_sessconn() override;
    stack_if::stacknotify_sessclose* alloc_sessclose() override;
    stack_if::stacknotify_writemsg* alloc_writemsg() override;
    stack_if::stacknotify_readmsg* alloc_readmsg() override;
    stack_if::stacknotify_firstreadmsg* alloc_firstreadmsg() override;
    stack_if::stacknotify_flowexc* alloc_flowexc() override;
    void free(stack_async_op_task* item) override;
};

class task_alloc_impl : public Interface_Task_Alloc {
public:
    stack_if::stacktask_conn* alloc_conn() override;
    stack_if::stacktask_connpeer* alloc_connpeer() override;
    stack_if::stacktask_closesess* alloc_closesess() override;
    stack_if::stacktask_firstwritemsg* alloc_firstwritemsg() override;
    stack_if::stacktask_bindpeer* alloc_bindpeer() override;
    stack_if::stacktask_writemsg* alloc_writemsg() override;
    stack_if::stacktask_dropmsg* alloc_dropmsg() override;
    stack_if::stacktask_closeflow* alloc_closeflow() override;
    void free(stack_async_op_task* item) override;
};

// The notification queue: a first-in-first-out queue that never refuses.
// Notifications still queued when it goes are freed with it.
class notify_q_impl : public Interface_Notify_Queue {
public:
    notify_q_impl() : fifo_(items_) {}

    Interface_Notify_Alloc& alloc() override { return alloc_; }
    void push(stack_async_op_task* notification) override { fifo_.push(notification); }

    task_queue<stack_async_op_task>& fifo() { return fifo_; }

private:
    notify_alloc_impl alloc_;
    interface_item_alloc items_{alloc_};
    impl::cache_queue_singlethread_t<stack_async_op_task> fifo_;
};

}  // namespace stack_if_impl

namespace handler_t {

// Binds a core stage's notification out-queue to the interface's
// notification queue.
template <class N>
void bind_notify_outqueue(queue_adapter<N>& out, Interface_Notify_Queue& queue) {
    out.alloc = [&queue]() -> N* {
        Interface_Notify_Alloc& a = queue.alloc();
        if constexpr (N::code == stack_if::NOTIFY_SESSCONN) return a.alloc_sessconn();
        if constexpr (N::code == stack_if::NOTIFY_SESSCLOSE) return a.alloc_sessclose();
        if constexpr (N::code == stack_if::NOTIFY_WRITEMSG) return a.alloc_writemsg();
        if constexpr (N::code == stack_if::NOTIFY_READMSG) return a.alloc_readmsg();
        if constexpr (N::code == stack_if::NOTIFY_FIRSTREADMSG) return a.alloc_firstreadmsg();
        if constexpr (N::code == stack_if::NOTIFY_FLOWEXC) return a.alloc_flowexc();
    };
    out.push = [&queue](N* n) { queue.push(n); };
    out.recycle = [&queue](N* n) { queue.alloc().free(n); };
}

}  // namespace handler_t
}  // namespace rtmfplib
