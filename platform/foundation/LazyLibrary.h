#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace foundation {

// A shared library opened when it is first used rather than at start-up,
// so a start does not map and relocate it (and everything it pulls in)
// before it is needed. Lives for the process: the library is never closed.
class LazyLibrary {
public:
    // The names or paths tried in order; purpose ends the process's message
    // when a required function is missing ("cannot draw").
    LazyLibrary(std::vector<std::string> paths, std::string purpose);

    // The library, opened on the first call from any thread; null when no
    // path opens, with the reasons in error.
    void* handle(std::string* error = nullptr);
    // The address of one of its functions; a missing library or function
    // ends the process with the reason, as a missing library at start-up
    // would.
    void* require(const char* name);
    // Opens the library on a thread of its own; a first use that comes
    // sooner waits for it.
    void openInBackground();

private:
    const std::vector<std::string> paths_;
    const std::string purpose_;
    std::once_flag opened_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace foundation
