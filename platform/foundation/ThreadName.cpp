#include "platform/foundation/ThreadName.h"

#include <pthread.h>

namespace foundation {

namespace {
// What the system keeps of a name, and its buffer with the final zero.
constexpr size_t kThreadNameBytes = 15;
}  // namespace

void nameCurrentThread(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, kThreadNameBytes).c_str());
}

ThreadNameScope::ThreadNameScope(const std::string& name) {
    char current[kThreadNameBytes + 1] = {};
    if (pthread_getname_np(pthread_self(), current, sizeof current) == 0) previous_ = current;
    nameCurrentThread(name);
}

ThreadNameScope::~ThreadNameScope() {
    if (!previous_.empty()) nameCurrentThread(previous_);
}

}  // namespace foundation
