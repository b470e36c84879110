#include "platform/foundation/RunLoop.h"

#include <pthread.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/foundation/Asio.h"

namespace foundation {

using Nanos = Clock::Nanos;

namespace {

// The main loop's thread, kept outside the loop: threads that outlive main
// (the tracker's senders) still ask it while the loop itself is destroyed.
// A pthread_t, not a std::thread::id: this one is constant-initialised, so
// no order of start-up can reset it after the loop has marked it.
constinit std::atomic<pthread_t> mainLoopThread{};
constinit std::atomic<bool> mainLoopMarked{false};

}  // namespace

struct RunLoop::Impl {
    struct Timer {
        Nanos due;
        Nanos interval{0};  // zero for one-shot timers
        std::shared_ptr<Task> task;
        std::optional<PerformKey> key;
    };
    using Order = std::map<std::pair<Nanos, TimerId>, TimerId>;

    // Replaced only by resetForTesting, on the loop's own thread; other
    // threads post through postable(), which keeps the context they hold
    // alive while a reset swaps it.
    std::shared_ptr<boost::asio::io_context> io = std::make_shared<boost::asio::io_context>();
    std::mutex ioMutex;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work =
        std::make_unique<decltype(work)::element_type>(io->get_executor());
    std::unique_ptr<boost::asio::steady_timer> wake = std::make_unique<boost::asio::steady_timer>(*io);

    mutable std::mutex mutex;
    std::unordered_map<TimerId, Timer> timers;
    Order order;
    TimerId nextId = 1;
    std::atomic<std::thread::id> loopThread{std::this_thread::get_id()};
    bool isMain = false;
    Nanos armedFor{-1};

    void insert(TimerId id, Timer timer) {
        order.emplace(std::make_pair(timer.due, id), id);
        timers.emplace(id, std::move(timer));
    }

    void erase(TimerId id) {
        auto it = timers.find(id);
        if (it == timers.end()) return;
        order.erase({it->second.due, id});
        timers.erase(it);
    }

    std::optional<Nanos> earliest() const {
        if (order.empty()) return std::nullopt;
        return order.begin()->first.first;
    }

    // Keeps the one asio timer set to the earliest due time (real clock only).
    void rearm() {
        if (Clock::isVirtual()) return;
        std::optional<Nanos> due;
        {
            std::lock_guard lock(mutex);
            due = earliest();
            if (due && *due == armedFor) return;
            armedFor = due.value_or(Nanos(-1));
        }
        if (!due) {
            wake->cancel();
            return;
        }
        wake->expires_after(std::max(Nanos(0), *due - Clock::now()));
        wake->async_wait([this](const boost::system::error_code& error) {
            if (error == boost::asio::error::operation_aborted) return;
            {
                std::lock_guard lock(mutex);
                armedFor = Nanos(-1);
            }
            fireDue(Clock::now());
            rearm();
        });
    }

    std::shared_ptr<boost::asio::io_context> postable() {
        std::lock_guard lock(ioMutex);
        return io;
    }

    void scheduleRearm() {
        boost::asio::post(*postable(), [this] { rearm(); });
    }

    // Takes the earliest timer due at or before limit, re-queues it if it
    // repeats, and returns its task.
    std::shared_ptr<Task> takeDue(Nanos limit) {
        std::lock_guard lock(mutex);
        if (order.empty() || order.begin()->first.first > limit) return nullptr;
        TimerId id = order.begin()->second;
        Timer timer = timers.at(id);
        erase(id);
        if (timer.interval.count() > 0) {
            Nanos now = Clock::now();
            Nanos next = timer.due + timer.interval;
            if (next <= now) {  // skip fires the loop was too late for
                auto missed = (now - timer.due) / timer.interval;
                next = timer.due + timer.interval * (missed + 1);
            }
            timer.due = next;
            insert(id, timer);
        }
        return timer.task;
    }

    size_t fireDue(Nanos limit) {
        size_t fired = 0;
        while (auto task = takeDue(limit)) {
            (*task)();
            ++fired;
        }
        return fired;
    }

    void markLoopThread() {
        loopThread.store(std::this_thread::get_id());
        if (!isMain) return;
        mainLoopThread.store(pthread_self());
        mainLoopMarked.store(true);
    }
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    // It lives for the whole process: threads that outlive main (the
    // tracker's senders, the worker pool) may still post to it at exit.
    static RunLoop& loop = *new RunLoop;
    // Marked once, by the thread that first asks for the loop.
    static const bool marked = [] {
        loop.impl_->isMain = true;
        loop.impl_->markLoopThread();
        return true;
    }();
    (void)marked;
    return loop;
}

bool RunLoop::isMainLoopThread() {
    return mainLoopMarked.load() && pthread_equal(mainLoopThread.load(), pthread_self());
}

boost::asio::io_context& RunLoop::context() { return *impl_->io; }

void RunLoop::post(Task task) { boost::asio::post(*impl_->postable(), std::move(task)); }

RunLoop::TimerId RunLoop::after(TimeInterval delay, Task task) {
    return performAfter(PerformKey{}, delay, std::move(task));
}

RunLoop::TimerId RunLoop::every(TimeInterval interval, Task task) {
    Nanos step = std::max(Clock::fromSeconds(interval), Nanos(std::chrono::microseconds(100)));
    TimerId id;
    {
        std::lock_guard lock(impl_->mutex);
        id = impl_->nextId++;
        impl_->insert(id,
                      Impl::Timer{Clock::now() + step, step, std::make_shared<Task>(std::move(task)), std::nullopt});
    }
    impl_->scheduleRearm();
    return id;
}

RunLoop::TimerId RunLoop::performAfter(PerformKey key, TimeInterval delay, Task task) {
    TimerId id;
    {
        std::lock_guard lock(impl_->mutex);
        id = impl_->nextId++;
        std::optional<PerformKey> stored;
        if (key.target) stored = std::move(key);
        impl_->insert(id, Impl::Timer{Clock::now() + Clock::fromSeconds(delay), Nanos(0),
                                      std::make_shared<Task>(std::move(task)), std::move(stored)});
    }
    impl_->scheduleRearm();
    return id;
}

bool RunLoop::cancel(TimerId id) {
    std::lock_guard lock(impl_->mutex);
    bool pending = impl_->timers.count(id) > 0;
    impl_->erase(id);
    return pending;
}

int RunLoop::cancel(const PerformKey& key) {
    std::lock_guard lock(impl_->mutex);
    std::vector<TimerId> matches;
    for (const auto& [id, timer] : impl_->timers) {
        if (!timer.key || timer.key->target != key.target) continue;
        if (timer.key->selector != key.selector) continue;
        if (key.argument && timer.key->argument != key.argument) continue;
        matches.push_back(id);
    }
    for (TimerId id : matches) impl_->erase(id);
    return static_cast<int>(matches.size());
}

int RunLoop::cancelAll(const void* target) {
    std::lock_guard lock(impl_->mutex);
    std::vector<TimerId> matches;
    for (const auto& [id, timer] : impl_->timers) {
        if (timer.key && timer.key->target == target) matches.push_back(id);
    }
    for (TimerId id : matches) impl_->erase(id);
    return static_cast<int>(matches.size());
}

bool RunLoop::isScheduled(TimerId id) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->timers.count(id) > 0;
}

std::optional<TimeInterval> RunLoop::fireTime(TimerId id) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) return std::nullopt;
    return std::chrono::duration<double>(it->second.due).count();
}

bool RunLoop::reschedule(TimerId id, TimeInterval delay) {
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->timers.find(id);
        if (it == impl_->timers.end()) return false;
        Impl::Timer timer = it->second;
        impl_->erase(id);
        timer.due = Clock::now() + Clock::fromSeconds(delay);
        impl_->insert(id, std::move(timer));
    }
    impl_->scheduleRearm();
    return true;
}

size_t RunLoop::pendingTimers() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->timers.size();
}

void RunLoop::run() {
    impl_->markLoopThread();
    impl_->io->restart();
    impl_->rearm();
    impl_->io->run();
}

void RunLoop::stop() { impl_->io->stop(); }

bool RunLoop::runUntil(const std::function<bool()>& done, TimeInterval timeout) {
    impl_->markLoopThread();
    impl_->io->restart();
    impl_->rearm();
    auto limit = std::chrono::steady_clock::now() + Clock::fromSeconds(timeout);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= limit) return done();
        if (impl_->io->stopped()) impl_->io->restart();
        impl_->io->run_one_for(std::chrono::milliseconds(5));
        if (Clock::isVirtual()) impl_->fireDue(Clock::now());
    }
    return true;
}

void RunLoop::runFor(TimeInterval seconds) {
    runUntil([] { return false; }, seconds);
}

size_t RunLoop::poll() {
    impl_->markLoopThread();
    impl_->io->restart();
    size_t ran = 0;
    for (;;) {
        size_t step = impl_->io->poll();
        if (Clock::isVirtual()) step += impl_->fireDue(Clock::now());
        if (step == 0) break;
        ran += step;
    }
    impl_->rearm();
    return ran;
}

void RunLoop::advance(TimeInterval seconds) {
    impl_->markLoopThread();
    poll();
    Nanos target = Clock::now() + Clock::fromSeconds(seconds);
    for (;;) {
        std::optional<Nanos> due;
        {
            std::lock_guard lock(impl_->mutex);
            due = impl_->earliest();
        }
        if (!due || *due > target) break;
        Clock::setVirtualNow(*due);
        impl_->fireDue(*due);
        poll();
    }
    Clock::setVirtualNow(target);
    poll();
}

bool RunLoop::isLoopThread() const { return impl_->loopThread.load() == std::this_thread::get_id(); }

void RunLoop::resetForTesting() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->timers.clear();
        impl_->order.clear();
        impl_->armedFor = Nanos(-1);
    }
    impl_->wake.reset();
    impl_->work.reset();
    std::shared_ptr<boost::asio::io_context> previous;
    {
        std::lock_guard lock(impl_->ioMutex);
        previous = std::exchange(impl_->io, std::make_shared<boost::asio::io_context>());
    }
    // What was posted to the old context goes with it.
    previous.reset();
    impl_->work = std::make_unique<decltype(impl_->work)::element_type>(impl_->io->get_executor());
    impl_->wake = std::make_unique<boost::asio::steady_timer>(*impl_->io);
}

void dispatchMain(RunLoop::Task task) { RunLoop::main().post(std::move(task)); }

RunLoop::TimerId dispatchAfter(TimeInterval delay, RunLoop::Task task) {
    return RunLoop::main().after(delay, std::move(task));
}

}  // namespace foundation
