#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "handler_failure.h"
#include "rtmfp_queue.h"

// The machinery every synchronous stage of the stack runs on: the view a stage
// has of each of its out-queues, its in-queues with their processing loop, and
// the containment of the failures of its tasks.
namespace rtmfplib::handler_t {

// What a stage did with the task it was given. A finished task goes back to
// its pool; one the stage handed on (pushed to an out-queue) or keeps (as the
// timer stages do) must not.
enum class handled { finished, handed_on };

// A stage's view of one out-queue. notify runs the downstream stage on the
// queue (0 until connected); alloc, push and recycle reach the queue and its
// pool once bound.
template <class T>
class queue_adapter {
public:
    queue_adapter() = default;
    queue_adapter(const queue_adapter&) = delete;
    queue_adapter& operator=(const queue_adapter&) = delete;

    std::function<std::uint32_t()> notify = [] { return 0u; };
    std::function<T*()> alloc;
    std::function<void(T*)> push;
    std::function<void(T*)> recycle;

    // A queue with one slot is emptied by its consumer right after each push:
    // a stage may then push more than one task into it for one task it
    // handles. Should the consumer already be running further up the call
    // chain, the second push raises queue_overflow, which the processing loop
    // contains.
    void bind_as_outqueue(task_queue<T>& queue) {
        alloc = [&queue] { return queue.allocator().alloc(); };
        recycle = [&queue](T* task) { queue.allocator().recycle(task); };
        if (queue.single_slot()) {
            push = [this, &queue](T* task) {
                if (!queue.empty()) notify();
                queue.push(task);
                notify();
            };
        } else {
            push = [&queue](T* task) { queue.push(task); };
        }
    }

    bool bound() const { return static_cast<bool>(push); }
};

// The same task kind under a second name, so one stage can have two
// out-queues of one kind that lead to different stages.
template <class T, int Mark>
struct markedtask {
    using task_type = T;
    static constexpr int mark = Mark;
};

// A task taken from an out-queue's pool, given back unless it was pushed.
template <class T>
class pending_task {
public:
    explicit pending_task(queue_adapter<T>& out) : out_(out), task_(out.alloc()) {}
    pending_task(const pending_task&) = delete;
    pending_task& operator=(const pending_task&) = delete;
    ~pending_task() {
        if (task_) out_.recycle(task_);
    }

    T* operator->() const { return task_; }
    T& operator*() const { return *task_; }
    void push() {
        out_.push(task_);
        task_ = nullptr;
    }
    // Stops guarding the task, for a caller that hands it on elsewhere.
    T* release() { return std::exchange(task_, nullptr); }

private:
    queue_adapter<T>& out_;
    T* task_;
};

// The common part of a handler core: its out-queues in declaration order,
// which are notified after every task any of its in-queues takes.
class handler_core {
public:
    handler_core() = default;
    handler_core(const handler_core&) = delete;
    handler_core& operator=(const handler_core&) = delete;

    template <class T>
    void declare_outqueue(queue_adapter<T>& out) {
        outputs_.push_back(&out.notify);
    }

    void notify_outqueues() {
        for (auto* notify : outputs_) (*notify)();
    }

private:
    std::vector<std::function<std::uint32_t()>*> outputs_;
};

// The lines of contained failures (a null failure: not a standard exception).
void log_contained_failure(const handler_failure& failure);
void log_unexpected_failure(const std::exception* failure);
void log_failure_in_exception_handler(const std::exception* failure);

constexpr std::uint32_t handle_all_limit = 2147483647;

// One in-queue of a stage: the stage's handle for its task kind, a busy flag
// that keeps the loop from running twice for this in-queue, and the exception
// outlet that takes failed tasks when a stage for them is connected.
template <class T>
class in_queue {
public:
    using handle_fn = std::function<handled(T&)>;

    in_queue(handler_core& core, handle_fn handle) : core_(core), handle_(std::move(handle)) {}
    in_queue(const in_queue&) = delete;
    in_queue& operator=(const in_queue&) = delete;

    queue_adapter<T> exception_outlet;

    std::uint32_t handle_one(task_queue<T>& queue) { return handle_queue(queue, 1); }
    std::uint32_t handle_all(task_queue<T>& queue) { return handle_queue(queue, handle_all_limit); }

    // The processing loop. A task pushed into the queue while the loop runs
    // (by a stage further down the call chain) is taken by this loop after the
    // current task, never by a nested one.
    std::uint32_t handle_queue(task_queue<T>& queue, std::uint32_t limit) {
        if (busy_) return 0;
        busy_ = true;
        struct clear_busy {
            bool& flag;
            ~clear_busy() { flag = false; }
        } guard{busy_};
        std::uint32_t taken = 0;
        while (taken < limit) {
            T* task = queue.pop();
            if (!task) break;
            ++taken;
            handle_contained(queue, task);
            core_.notify_outqueues();
        }
        return taken;
    }

    bool busy() const { return busy_; }

private:
    void handle_contained(task_queue<T>& queue, T* task) {
        try {
            if (handle_(*task) == handled::finished) queue.allocator().recycle(task);
        } catch (const handler_failure& failure) {
            if (exception_outlet.bound()) {
                hand_to_exception_outlet(queue, task);
            } else {
                log_contained_failure(failure);
                queue.allocator().recycle(task);
            }
        } catch (const std::exception& failure) {
            // Any other failure costs this task only as well: left to run out
            // of the loop it would keep the task allocated and stop the poll.
            log_unexpected_failure(&failure);
            queue.allocator().recycle(task);
        } catch (...) {
            log_unexpected_failure(nullptr);
            queue.allocator().recycle(task);
        }
    }

    void hand_to_exception_outlet(task_queue<T>& queue, T* task) {
        bool pushed = false;
        try {
            exception_outlet.push(task);
            pushed = true;
            exception_outlet.notify();
        } catch (const std::exception& failure) {
            log_failure_in_exception_handler(&failure);
            if (!pushed) queue.allocator().recycle(task);
        } catch (...) {
            log_failure_in_exception_handler(nullptr);
            if (!pushed) queue.allocator().recycle(task);
        }
    }

    handler_core& core_;
    handle_fn handle_;
    bool busy_ = false;
};

// Binds a stage's out-queue to a queue and makes its notify run the
// downstream in-queue's loop over that very queue.
template <class T>
void connect(queue_adapter<T>& out, task_queue<T>& queue, in_queue<T>& downstream) {
    out.bind_as_outqueue(queue);
    out.notify = [&downstream, &queue] { return downstream.handle_all(queue); };
}

}  // namespace rtmfplib::handler_t
