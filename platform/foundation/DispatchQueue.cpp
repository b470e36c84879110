#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/foundation/Asio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ThreadName.h"

namespace foundation {
namespace {

// Threads that run the tasks of every serial and concurrent queue. Its tasks
// must be short (a picture decoded, a file written, a reply parsed): with two
// to four threads, a few tasks that wait for the engine or a remote host
// would stop every other background queue. Such waits go to an OwnThread
// queue. The threads carry a name so a debugger tells them apart.
class WorkerPool {
public:
    explicit WorkerPool(unsigned count) {
        for (unsigned index = 0; index < count; ++index)
            threads_.emplace_back([this] {
                nameCurrentThread("dispatch-worker");
                context_.run();
            });
    }
    // Tasks not begun are dropped: the pool ends with the process.
    ~WorkerPool() {
        guard_.reset();
        context_.stop();
        for (auto& thread : threads_) thread.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    boost::asio::io_context::executor_type executor() { return context_.get_executor(); }

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_{context_.get_executor()};
    std::vector<std::thread> threads_;
};

// Each queue holds the pool too: a queue owned by something created before
// the pool (a page kept by the window, a task waiting on the main loop's
// clock) ends after the pool's own turn at exit, and its strand needs the
// pool until then.
std::shared_ptr<WorkerPool> workerPool() {
    static const auto pool = std::make_shared<WorkerPool>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
    return pool;
}

// The thread of an OwnThread queue and the tasks it has still to run. The
// thread shares the state, so a queue may end inside one of its own tasks.
class OwnThread {
public:
    explicit OwnThread(const std::string& name)
        : state_(std::make_shared<State>()), thread_([state = state_, name] { run(*state, name); }) {}
    // Finishes the task it runs; the others are dropped unrun.
    ~OwnThread() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
            dropped.swap(state_->tasks);
        }
        state_->wake.notify_one();
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    OwnThread(const OwnThread&) = delete;
    OwnThread& operator=(const OwnThread&) = delete;

    void post(std::function<void()> task) {
        {
            std::lock_guard lock(state_->mutex);
            state_->tasks.push_back(std::move(task));
        }
        state_->wake.notify_one();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
    };

    static void run(State& state, const std::string& name) {
        nameCurrentThread(name);
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(state.mutex);
                state.wake.wait(lock, [&state] { return state.stopping || !state.tasks.empty(); });
                if (state.stopping) return;
                task = std::move(state.tasks.front());
                state.tasks.pop_front();
            }
            task();
        }
    }

    std::shared_ptr<State> state_;
    std::thread thread_;
};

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

// Counts a task from the moment it is queued until it has run, or until it
// is dropped unrun because its queue or the pool ended.
class InFlight {
public:
    InFlight() { tasksInFlight.fetch_add(1); }
    ~InFlight() {
        if (tasksInFlight.fetch_sub(1) == 1) {
            std::lock_guard lock(drainMutex());
            drained().notify_all();
        }
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

// The logging framework sits above this layer, so failures go to stderr.
void reportFailure(const std::string& label, const char* what) {
    std::fprintf(stderr, "DispatchQueue(%s): task failed with exception: %s\n", label.c_str(), what);
}

// Wraps a task so it marks its queue as current and, where drains wait for
// it, counts as in flight.
std::function<void()> tracked(const void* queue, const std::string& label, DispatchQueue::Drain drain,
                              DispatchQueue::Task task) {
    auto counted = drain == DispatchQueue::Drain::Waited ? std::make_shared<InFlight>() : nullptr;
    return [queue, label, task = std::move(task), counted = std::move(counted)]() mutable {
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
        // What the task holds goes before the task counts as done.
        task = nullptr;
        counted.reset();
    };
}

}  // namespace

struct DispatchQueue::Impl {
    Impl(Kind kind, Drain drain, const std::string& label) : kind(kind), drain(drain) {
        if (kind == Kind::Main) return;
        if (kind == Kind::OwnThread) {
            thread.emplace(label);
            return;
        }
        pool = workerPool();
        if (kind == Kind::Serial) strand.emplace(boost::asio::make_strand(pool->executor()));
    }
    static void enqueue(const std::shared_ptr<Impl>& impl, const std::string& label, Task task);
    // The task as it waits in the queue: one that cancelPending drops.
    Task cancellable(Task task) const;

    Kind kind;
    Drain drain;
    // Counts cancelPending calls; a task queued before the last one skips
    // its turn. Shared with the tasks, which must not hold the queue.
    std::shared_ptr<std::atomic<uint64_t>> cancels = std::make_shared<std::atomic<uint64_t>>(0);
    std::shared_ptr<WorkerPool> pool;  // declared first: it outlives the strand
    std::optional<boost::asio::strand<boost::asio::io_context::executor_type>> strand;
    std::optional<OwnThread> thread;
};

DispatchQueue::DispatchQueue(std::string label, Kind kind, Drain drain)
    : label_(std::move(label)), kind_(kind), impl_(std::make_shared<Impl>(kind, drain, label_)) {}

DispatchQueue::~DispatchQueue() = default;

DispatchQueue& DispatchQueue::main() {
    static DispatchQueue queue("main", Kind::Main);
    return queue;
}

DispatchQueue& DispatchQueue::global() {
    static DispatchQueue queue("global", Kind::Concurrent);
    return queue;
}

DispatchQueue::Task DispatchQueue::Impl::cancellable(Task task) const {
    return [counter = cancels, queuedAfter = cancels->load(), task = std::move(task)] {
        if (counter->load() == queuedAfter) task();
    };
}

void DispatchQueue::Impl::enqueue(const std::shared_ptr<Impl>& impl, const std::string& label, Task task) {
    switch (impl->kind) {
        case Kind::Main: RunLoop::main().post(std::move(task)); return;
        case Kind::Serial:
            boost::asio::post(*impl->strand, tracked(impl.get(), label, impl->drain, std::move(task)));
            return;
        case Kind::Concurrent:
            boost::asio::post(impl->pool->executor(), tracked(impl.get(), label, impl->drain, std::move(task)));
            return;
        case Kind::OwnThread: impl->thread->post(tracked(impl.get(), label, impl->drain, std::move(task))); return;
    }
}

void DispatchQueue::async(Task task) { Impl::enqueue(impl_, label_, impl_->cancellable(std::move(task))); }

void DispatchQueue::sync(const Task& task) {
    bool inline_ = kind_ == Kind::Main ? RunLoop::main().isLoopThread() : isCurrent();
    if (inline_) {
        task();
        return;
    }
    // A task that throws hands its exception to the waiting caller instead
    // of leaving it waiting for ever; no cancel drops a task waited for.
    std::promise<void> done;
    Impl::enqueue(impl_, label_, [&] {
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
        Impl::enqueue(impl, label, impl->cancellable(std::move(task)));
    });
}

void DispatchQueue::cancelPending() { impl_->cancels->fetch_add(1); }

bool DispatchQueue::isCurrent() const { return currentQueue == impl_.get(); }

void DispatchQueue::drainForTesting() {
    std::unique_lock lock(drainMutex());
    drained().wait(lock, [] { return tasksInFlight.load() == 0; });
}

void dispatchOnce(OnceToken& token, const std::function<void()>& fn) { std::call_once(token, fn); }

}  // namespace foundation
