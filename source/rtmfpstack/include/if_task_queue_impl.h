#pragma once
#include "private_io.h"
#include "rtmfp_handlers_core.h"
#include "stack_if_queues.h"

namespace rtmfplib {

namespace impl {

// Takes the interface's operations into the stage graph: a posted task is
// queued on the private I/O service and reaches the out-queue inside the
// next poll, on the polling thread. The poll then commits the out-queue.
class StackOP_Async_Handler {
public:
    explicit StackOP_Async_Handler(private_io& io) : io_(io) {}

    handler_t::queue_adapter<stack_async_op_task> out;

    // Any thread may post. A task still queued when the service goes is
    // freed through owner, the allocator that made it.
    void post(stack_async_op_task* task, Interface_Item_Alloc& owner);
    // What the core's poll calls after the completions.
    std::uint32_t commit() { return out.notify(); }

private:
    private_io& io_;
};

}  // namespace impl

namespace stack_core_impl {

using if_task_op_alloc = stack_if_impl::interface_item_alloc;

// The core's task queue as the interface sees it.
class if_task_queue_impl : public Interface_Task_Queue {
public:
    // installed: where the core keeps the task allocator the interface gave
    // it.
    if_task_queue_impl(Interface_Task_Alloc* const& installed, impl::StackOP_Async_Handler& stage)
        : installed_(installed), stage_(stage) {}

    Interface_Task_Alloc& alloc() override { return *installed_; }
    void push(stack_async_op_task* task) override { stage_.post(task, *installed_); }

private:
    Interface_Task_Alloc* const& installed_;
    impl::StackOP_Async_Handler& stage_;
};

}  // namespace stack_core_impl
}  // namespace rtmfplib
