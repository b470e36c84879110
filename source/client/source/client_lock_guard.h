#pragma once

#include "client_lock.h"

// Holds a client object's optional lock for a scope. Calls into the user are
// made with the lock given back (unlock, call, relock), so the user may call
// the objects again from inside them.
namespace rtmfplib_client {

class client_lock_guard {
public:
    explicit client_lock_guard(client_lock* lock) : lock_(lock) { relock(); }
    ~client_lock_guard() {
        if (held_) unlock();
    }
    client_lock_guard(const client_lock_guard&) = delete;
    client_lock_guard& operator=(const client_lock_guard&) = delete;

    void unlock() {
        held_ = false;
        if (lock_) lock_->unlock();
    }
    void relock() {
        if (lock_) lock_->lock();
        held_ = true;
    }

private:
    client_lock* lock_;
    bool held_ = false;
};

}  // namespace rtmfplib_client
