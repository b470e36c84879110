#pragma once
#include <atomic>
#include <mutex>
#include <shared_mutex>

// Keeps the entry calls of application threads and the engine's start and
// stop apart. An entry call holds a pass for the part of its work that
// touches the engine; a start or a stop first closes the gate, which turns
// new calls away at once and tells the calls inside (through closing()) to
// stop waiting for the engine thread, then waits until they have left. A
// call never waits for a start or a stop: it is turned away instead.
// Entering costs an atomic load and a shared lock, so the frequent log
// calls stay cheap.
class RvnEntryGate {
public:
    // Held by one entry call; false when the gate turned the call away.
    class Pass {
    public:
        explicit operator bool() const { return lock_.owns_lock(); }

    private:
        friend class RvnEntryGate;
        Pass() = default;
        explicit Pass(std::shared_lock<std::shared_mutex> lock) : lock_(std::move(lock)) {}
        std::shared_lock<std::shared_mutex> lock_;
    };
    // Held by a start or a stop while it builds or tears down the engine.
    using Change = std::unique_lock<std::shared_mutex>;

    Pass enter();
    // Turns new calls away, then waits until none is inside.
    Change close();
    // Lets calls in again once the change ends; the gate starts closed.
    void open(const Change& change);
    // Set from close() to open(): a call inside stops waiting for the engine.
    const std::atomic<bool>& closing() const { return closed_; }

private:
    std::atomic<bool> closed_{true};
    std::shared_mutex mutex_;
};
