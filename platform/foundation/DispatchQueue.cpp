#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "platform/foundation/Asio.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {
namespace {

// The pool every non-main queue runs on: small, like the platform's, since
// the application's background work is light. Each queue holds it too: a
// queue owned by something created before the pool (a page kept by the
// window, a task waiting on the main loop's clock) ends after the pool's own
// turn at exit, and its strand needs the pool until then.
std::shared_ptr<boost::asio::thread_pool> workerPool() {
    static const auto pool =
        std::make_shared<boost::asio::thread_pool>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
    return pool;
}

thread_local const void* currentQueue = nullptr;

std::atomic<int> tasksInFlight{0};
// Live for the process: a pool thread may end its task, and signal, after
// the statics of this file have been destroyed at exit.
std::mutex& drainMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::condition_variable& drained() {
    static auto* condition = new std::condition_variable;
    return *condition;
}

// The logging framework sits above this layer, so failures go to stderr.
void reportFailure(const std::string& label, const char* what) {
    std::fprintf(stderr, "DispatchQueue(%s): task failed with exception: %s\n", label.c_str(), what);
}

// Wraps a task so it marks its queue as current and counts as in flight.
std::function<void()> tracked(const void* queue, const std::string& label, DispatchQueue::Task task) {
    tasksInFlight.fetch_add(1);
    return [queue, label, task = std::move(task)] {
        const void* outer = currentQueue;
        currentQueue = queue;
        // An escaping exception would end a pool thread; the task's own
        // failure must not take the queue down with it, but it is reported.
        try {
            task();
        } catch (const std::exception& error) {
            reportFailure(label, error.what());
        } catch (...) {
            reportFailure(label, "unknown");
        }
        currentQueue = outer;
        if (tasksInFlight.fetch_sub(1) == 1) {
            std::lock_guard lock(drainMutex());
            drained().notify_all();
        }
    };
}

}  // namespace

struct DispatchQueue::Impl {
    explicit Impl(Kind kind) : kind(kind) {
        if (kind == Kind::Main) return;
        pool = workerPool();
        if (kind == Kind::Serial) strand.emplace(boost::asio::make_strand(*pool));
    }
    static void enqueue(const std::shared_ptr<Impl>& impl, const std::string& label, Task task);

    Kind kind;
    std::shared_ptr<boost::asio::thread_pool> pool;  // declared first: it outlives the strand
    std::optional<boost::asio::strand<boost::asio::thread_pool::executor_type>> strand;
};

DispatchQueue::DispatchQueue(std::string label, Kind kind)
    : label_(std::move(label)), kind_(kind), impl_(std::make_shared<Impl>(kind)) {}

DispatchQueue::~DispatchQueue() = default;

DispatchQueue& DispatchQueue::main() {
    static DispatchQueue queue("main", Kind::Main);
    return queue;
}

DispatchQueue& DispatchQueue::global() {
    static DispatchQueue queue("global", Kind::Concurrent);
    return queue;
}

void DispatchQueue::Impl::enqueue(const std::shared_ptr<Impl>& impl, const std::string& label, Task task) {
    switch (impl->kind) {
        case Kind::Main: RunLoop::main().post(std::move(task)); return;
        case Kind::Serial: boost::asio::post(*impl->strand, tracked(impl.get(), label, std::move(task))); return;
        case Kind::Concurrent: boost::asio::post(*impl->pool, tracked(impl.get(), label, std::move(task))); return;
    }
}

void DispatchQueue::async(Task task) { Impl::enqueue(impl_, label_, std::move(task)); }

void DispatchQueue::sync(const Task& task) {
    bool inline_ = kind_ == Kind::Main ? RunLoop::main().isLoopThread() : isCurrent();
    if (inline_) {
        task();
        return;
    }
    // A task that throws hands its exception to the waiting caller instead
    // of leaving it waiting for ever.
    std::promise<void> done;
    async([&] {
        try {
            task();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

void DispatchQueue::asyncAfter(TimeInterval delay, Task task) {
    if (kind_ == Kind::Main) {
        RunLoop::main().after(delay, std::move(task));
        return;
    }
    // The queue's state outlives the queue object until the task is queued.
    RunLoop::main().after(delay, [impl = impl_, label = label_, task = std::move(task)]() mutable {
        Impl::enqueue(impl, label, std::move(task));
    });
}

bool DispatchQueue::isCurrent() const { return currentQueue == impl_.get(); }

void DispatchQueue::drainForTesting() {
    std::unique_lock lock(drainMutex());
    drained().wait(lock, [] { return tasksInFlight.load() == 0; });
}

void dispatchOnce(OnceToken& token, const std::function<void()>& fn) { std::call_once(token, fn); }

}  // namespace foundation
