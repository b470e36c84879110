#pragma once

namespace core::common {

// Which thread runs the engine's handlers. Engine objects never lock, so
// their methods check that they run there (ENGINE_ASSERT_THREAD); the check
// is on in debug builds and in any build configured with
// KORVANTA_ENGINE_THREAD_CHECKS (the default, which the tests run).
// While no engine thread runs (set-up, shut-down, tests that drive the I/O
// service themselves) any thread may call them.
class EngineThread {
public:
    // Marks the calling thread as the engine thread for its lifetime, and
    // blocks SIGPIPE in it (see the constructor).
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // True on the engine thread, or when no engine thread runs.
    static bool IsCurrent();
    // With the check on, a call from another thread is reported on stderr
    // and aborts the process; with it off, nothing happens.
    static void Check(const char* file, int line, const char* function);
};

}  // namespace core::common

#define ENGINE_ASSERT_THREAD() ::core::common::EngineThread::Check(__FILE__, __LINE__, __func__)
