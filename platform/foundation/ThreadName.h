#pragma once
#include <string>

namespace foundation {

// Names the calling thread as a debugger and /proc/<pid>/task/*/comm show
// it. The system keeps 15 bytes; a longer name is cut there.
void nameCurrentThread(const std::string& name);

// Gives the calling thread another name for a while. A thread starts with
// the name of the thread that started it, so a call that may start a
// library's own thread (Asio's resolver thread begins with the first name
// lookup of its loop) runs inside one to name that thread.
class ThreadNameScope {
public:
    explicit ThreadNameScope(const std::string& name);
    ~ThreadNameScope();
    ThreadNameScope(const ThreadNameScope&) = delete;
    ThreadNameScope& operator=(const ThreadNameScope&) = delete;

private:
    std::string previous_;
};

}  // namespace foundation
