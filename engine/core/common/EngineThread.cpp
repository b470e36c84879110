#include "engine/core/common/EngineThread.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace core::common {

namespace {

// The id of the thread inside a Scope; the default id when none is.
std::atomic<std::thread::id> engineThread{};

}  // namespace

EngineThread::Scope::Scope() {
    engineThread.store(std::this_thread::get_id());
    // Answers leave with sendfile, which has no way to be told not to raise
    // SIGPIPE when the player has gone: blocked here, that costs the write
    // an EPIPE instead of ending the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

EngineThread::Scope::~Scope() { engineThread.store(std::thread::id()); }

bool EngineThread::IsCurrent() {
    const std::thread::id owner = engineThread.load();
    return owner == std::thread::id() || owner == std::this_thread::get_id();
}

void EngineThread::Check(const char* file, int line, const char* function) {
#if defined(KORVANTA_ENGINE_THREAD_CHECKS) || !defined(NDEBUG)
    if (IsCurrent()) return;
    std::fprintf(stderr, "%s:%d: %s: called off the engine thread\n", file, line, function);
    std::abort();
#endif
}

}  // namespace core::common
