#include <memory>

#include "if_task_queue_impl.h"

namespace rtmfplib::impl {

namespace {

// A posted task that has not reached the graph yet: dropped with the service
// it goes back to the allocator that made it, which outlives the core.
struct posted_task {
    stack_async_op_task* task = nullptr;
    Interface_Item_Alloc* owner = nullptr;
    ~posted_task() {
        if (task) owner->free(task);
    }
};

}  // namespace

void StackOP_Async_Handler::post(stack_async_op_task* task, Interface_Item_Alloc& owner) {
    auto posted = std::make_shared<posted_task>();
    posted->task = task;
    posted->owner = &owner;
    io_.post([this, posted] {
        out.push(posted->task);
        posted->task = nullptr;
    });
}

}  // namespace rtmfplib::impl
