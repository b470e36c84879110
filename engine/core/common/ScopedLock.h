#pragma once

namespace core::common {

class Mutex;

// Holds a Mutex for a scope. Remembers whether its lock succeeded, so it
// never releases a lock it does not hold (an error-checking mutex relocked
// by its holder refuses the second lock).
class ScopedLock {
public:
    explicit ScopedLock(Mutex& mutex, bool lockNow = true);
    virtual ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    bool Lock();
    bool Unlock();
    bool IsHeld() const { return held_; }

private:
    Mutex& mutex_;
    bool held_ = false;
};

}  // namespace core::common
