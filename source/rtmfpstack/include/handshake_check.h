#pragma once
#include <cstdint>

namespace rtmfplib {
class Session;
namespace task {
struct handshake_out;
}
}  // namespace rtmfplib

namespace rtmfplib::impl {

// What a session's handshake check decided.
struct handshake_check {
    enum verdict_t {
        // Still shaking hands: check again after next_check_ms.
        wait,
        // Never opened (time-out, failure, or not accepted in time): report
        // its close, then hand it to session management for removal.
        end_session,
        // Opened: session management takes over its timing.
        hand_over,
    };
    verdict_t verdict = wait;
    std::int64_t next_check_ms = 0;
    // out holds a message to resend.
    bool resend = false;
};

// One handshake check of a session: resends what is due, ends a handshake
// that ran out of time, and tells when to look again.
handshake_check check_handshake(Session& session, task::handshake_out& out);

}  // namespace rtmfplib::impl
