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
        log->Error("common::Mutex(%d)::Create object failed (%u:%s)", line,
                   static_cast<unsigned>(code), GetErrorText(code).c_str());
    }
}

}  // namespace

Mutex::Mutex() { Create(); }

Mutex::~Mutex() {
    if (!created_) return;
    pthread_mutex_unlock(&mutex_);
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
    return Succeeded(pthread_mutex_lock(&mutex_));
}

bool Mutex::Unlock() {
    if (!created_) {
        errno = ENOENT;
        return false;
    }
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
