#pragma once
#include <cassert>

namespace core::common {

// Which thread runs the engine's handlers. Engine objects never lock, so in
// debug builds their methods check that they run there (ENGINE_ASSERT_THREAD).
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
};

}  // namespace core::common

#ifdef NDEBUG
#define ENGINE_ASSERT_THREAD() ((void)0)
#else
#define ENGINE_ASSERT_THREAD() assert(::core::common::EngineThread::IsCurrent())
#endif
