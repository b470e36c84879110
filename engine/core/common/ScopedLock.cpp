#include "engine/core/common/ScopedLock.h"

#include "engine/core/common/Mutex.h"

namespace core::common {

ScopedLock::ScopedLock(Mutex& mutex, bool lockNow) : mutex_(mutex) {
    if (lockNow) Lock();
}

ScopedLock::~ScopedLock() { Unlock(); }

bool ScopedLock::Lock() {
    if (held_) return true;
    held_ = mutex_.Lock();
    return held_;
}

bool ScopedLock::Unlock() {
    if (!held_) return false;
    if (mutex_.Unlock()) held_ = false;
    return !held_;
}

}  // namespace core::common
