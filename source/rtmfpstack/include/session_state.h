#pragma once
#include <cstdint>

namespace rtmfplib {

// The states of a session, in the order a session passes through them.
enum session_state : std::int32_t {
    S_UNKNOWN = 0,
    S_IHELLO_SENT = 2,
    S_KEYING_SENT = 4,
    S_OPEN_FAILED = 5,
    S_OPEN = 6,
    S_OPENLINGER = 7,
    S_CLOSED = 10,
};

}  // namespace rtmfplib
