#include "platform/foundation/ThreadName.h"

#include <pthread.h>

namespace foundation {

namespace {
constexpr size_t kThreadNameBytes = 15;
}  // namespace

void nameCurrentThread(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, kThreadNameBytes).c_str());
}

}  // namespace foundation
