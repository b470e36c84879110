#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "endpoint.h"
#include "rtmfp_ref.h"

namespace rtmfplib {
class Session;
}

// The tasks that carry a whole session between the core's stages.
namespace rtmfplib::task {

// Start (or, for an accepted responder, answer) the session's handshake.
struct handshake_begin {
    counted_ref<Session> session;
    void reset() { session.reset(); }
};

// The session opened: tell the interface.
struct session_open {
    counted_ref<Session> session;
    void reset() { session.reset(); }
};

// The session ends or was closed by its user: tell the interface once, or
// ask the far end first.
struct session_close {
    counted_ref<Session> session;
    void reset() { session.reset(); }
};

// The addresses of a session's host, as the resolver gave them.
struct nameresolve {
    counted_ref<Session> session;
    std::string host;
    std::vector<endpoint> resolved;
    // The resolver's error value; 0 on success.
    std::int32_t error = 0;
    void reset() { *this = nameresolve{}; }
};

}  // namespace rtmfplib::task
