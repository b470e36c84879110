#pragma once
#include <cstdint>
#include <optional>
#include <variant>

#include "chunk_tasks.h"

namespace rtmfplib {
class Session;
}

// What the session stages decide for one session: the control chunks it
// answers, its management tick, and how its end is reported.
namespace rtmfplib::impl {

// The chunk to send in answer to a received session control chunk, and
// whether the session's end is to be looked at (a session_close).
struct session_answer {
    std::optional<decltype(task::session::chunk)> reply;
    bool closing = false;
};
session_answer answer_session_chunk(Session& session, decltype(task::session::chunk)& received);

// One management tick of a session that left its handshake.
struct session_tick {
    enum verdict_t {
        // Look again after next_tick_ms.
        rehost,
        // Out of the indexes: report its close (when not yet removed), then
        // destroy it once nothing refers to it.
        remove,
    };
    verdict_t verdict = rehost;
    std::int64_t next_tick_ms = 0;
    bool send_ping = false;
    bool send_close_request = false;
};
session_tick manage_session(Session& session);

// Lets go of the session's handshake once it served its purpose, and of the
// key pair unless the arena's peers still share it (a session to a server).
void release_handshake(Session& session);

// How a session_close for the session is carried out.
struct close_report {
    // The user closed it: ask the far end (its first Close Request).
    bool send_close_request = false;
    // Tell the interface, with this reason.
    std::optional<std::int32_t> notify_reason;
};
close_report report_close(Session& session);

}  // namespace rtmfplib::impl
