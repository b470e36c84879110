#include "engine/core/common/Mutex.h"

#include <cerrno>

#include "engine/core/common/Log.h"
#include "engine/core/common/Process.h"

namespace core::common {

namespace {

// pthread calls return their error instead of setting errno.
bool Succeeded(int result) {
    if (result == 0) return true;
    errno = result;
    return false;
}

// The log owns a Mutex itself, so this must not assume the log exists yet.
void LogMutexCreateFailure(int line, int code) {
    if (Log* log = Log::Instance()) {
        log->Error("common::Mutex(%d)::Create object failed (%u:%s)", line, static_cast<unsigned>(code),
                   GetErrorText(code).c_str());
    }
}

}  // namespace

Mutex::Mutex() { Create(); }

// A mutex the destroying thread still holds is released first; one that
// another thread or nobody holds is left alone.
Mutex::~Mutex() {
    if (!created_) return;
    Unlock();
    Destroy();
}

bool Mutex::Create() {
    if (created_) {
        errno = EEXIST;
        return false;
    }
    pthread_mutexattr_t attributes;
    int result = pthread_mutexattr_init(&attributes);
    if (result == 0) {
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
        result = pthread_mutex_init(&mutex_, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    if (!Succeeded(result)) {
        LogMutexCreateFailure(__LINE__, result);
        return false;
    }
    created_ = true;
    return true;
}

bool Mutex::Lock() {
    if (!created_) {
        errno = ENOENT;
        return false;
    }
    if (!Succeeded(pthread_mutex_lock(&mutex_))) return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

bool Mutex::Unlock() {
    if (!created_) {
        errno = ENOENT;
        return false;
    }
    // Only the holder may unlock, as with any error-checking mutex; the
    // refusal is ours, so the platform mutex never sees a stray unlock.
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        errno = EPERM;
        return false;
    }
    // Cleared before the unlock: the next holder sets it once it has the lock.
    owner_.store({}, std::memory_order_relaxed);
    return Succeeded(pthread_mutex_unlock(&mutex_));
}

bool Mutex::Destroy() {
    if (!created_) {
        errno = ENOENT;
        return false;
    }
    if (!Succeeded(pthread_mutex_destroy(&mutex_))) return false;
    created_ = false;
    return true;
}

}  // namespace core::common
