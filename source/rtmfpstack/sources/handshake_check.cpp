#include "handshake_check.h"

#include <algorithm>

#include "Handshake.h"
#include "Session.h"
#include "chunk_tasks.h"

namespace rtmfplib::impl {

handshake_check check_handshake(Session& session, task::handshake_out& out) {
    handshake_check result;
    const std::int32_t state = session.state();
    if (state >= S_OPEN) {
        result.verdict = handshake_check::hand_over;
        return result;
    }
    if (state >= S_IHELLO_SENT && state <= S_KEYING_SENT && session.hs()) {
        Handshake& hs = *session.hs();
        if (hs.open_remaining_ms() > 0) {
            if (hs.resend_remaining_ms() <= 0) result.resend = hs.fill_out_task(out, true);
            result.next_check_ms = std::min(hs.open_remaining_ms(), hs.resend_remaining_ms());
            return result;
        }
        if (session.close_reason() == 0) session.close(Session::timeout_reason);
    } else if (state == S_OPEN_FAILED && session.close_reason() == 0) {
        session.close(Session::failure_reason);
    }
    result.verdict = handshake_check::end_session;
    return result;
}

}  // namespace rtmfplib::impl
