#pragma once
#include <cstdint>

namespace rtmfplib {

// The states of a session, in the order a session passes through them.
enum session_state : std::int32_t {
    S_UNKNOWN = 0,
    S_RESOLVING = 1,
    S_IHELLO_SENT = 2,
    S_KEYING_SENT = 4,
    S_OPEN_FAILED = 5,
    S_OPEN = 6,
    S_OPENLINGER = 7,
    // Closed by the user; its Close Requests are going out.
    S_NEARCLOSE = 8,
    // The far end asked to close; lingers so late packets find it.
    S_FARCLOSE_LINGER = 9,
    S_CLOSED = 10,
};

}  // namespace rtmfplib
