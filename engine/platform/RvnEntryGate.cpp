#include "engine/platform/RvnEntryGate.h"

#include <cassert>

RvnEntryGate::Pass RvnEntryGate::enter() {
    if (closed_.load(std::memory_order_acquire)) return {};
    // Only a start or a stop holds the lock exclusively, and either has
    // closed the gate first: a call that finds it held is turned away.
    std::shared_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || closed_.load(std::memory_order_acquire)) return {};
    return Pass(std::move(lock));
}

RvnEntryGate::Change RvnEntryGate::close() {
    closed_.store(true, std::memory_order_release);
    return Change(mutex_);
}

void RvnEntryGate::open(const Change& change) {
    assert(change.mutex() == &mutex_ && change.owns_lock());
    (void)change;
    closed_.store(false, std::memory_order_release);
}
