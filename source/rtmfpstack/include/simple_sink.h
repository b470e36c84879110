#pragma once
#include <cstddef>
#include <cstdint>

namespace rtmfplib {

// The owner of the library's log: every line the stack writes through glog
// reaches it, formatted, instead of the console or a file.
class simple_sink {
public:
    virtual ~simple_sink() = default;
    // level: 1 INFO, 2 WARNING, 3 ERROR, 4 FATAL, 0 anything else. text is
    // not terminated; length counts its bytes. Called with glog's lock held:
    // it must not log through glog itself.
    virtual void on_log(std::uint32_t level, const char* text, std::int32_t length) = 0;
};

// Routes the library's log to owner, replacing the owner installed before.
void set_log_sink(simple_sink* owner);
// Stops routing to owner when it is the installed one; otherwise nothing.
void remove_log_sink(simple_sink* owner);

}  // namespace rtmfplib
