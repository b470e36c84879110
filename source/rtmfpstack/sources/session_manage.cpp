#include "session_manage.h"

#include <glog/logging.h>

#include <algorithm>

#include "Handshake.h"
#include "OpenSession.h"
#include "Session.h"
#include "dh_exchange.h"

namespace rtmfplib::impl {
namespace {

namespace sc = task::session_chunk;

struct chunk_answerer {
    Session& session;
    session_answer answer;

    void operator()(sc::ping& ping) {
        if (session.is_open()) answer.reply = sc::ping_reply{std::move(ping.message)};
    }
    void operator()(sc::ping_reply&) { VLOG(2) << "Session " << session.sid() << " got a ping reply"; }
    void operator()(sc::close_request&) {
        if (!session.notified_close()) return;
        answer.reply = sc::close_ack{};
        answer.closing = true;
    }
    void operator()(sc::close_ack&) {
        session.closed();
        answer.closing = true;
    }
};

// The responder's open linger ends at its first tick: its handshake, kept so
// that a repeated IIKeying got the same RIKeying, is no longer needed.
void end_linger(Session& session) {
    release_handshake(session);
    session.set_state(S_OPEN);
}

}  // namespace

void release_handshake(Session& session) {
    session.set_hs(nullptr);
    if (!session.by_url()) session.set_key_agreement(nullptr);
}

session_answer answer_session_chunk(Session& session, decltype(task::session::chunk)& received) {
    if (!session.is_alive()) return {};
    chunk_answerer answerer{session, {}};
    std::visit(answerer, received);
    return answerer.answer;
}

session_tick manage_session(Session& session) {
    session_tick tick;
    if (session.state() == S_OPENLINGER) end_linger(session);
    const std::int32_t state = session.state();
    const bool running = state == S_OPEN || state == S_NEARCLOSE || state == S_FARCLOSE_LINGER;
    if (!running || !session.open_part()) {
        tick.verdict = session_tick::remove;
        return tick;
    }
    OpenSession& open = *session.open_part();
    if (open.idle_remaining_ms() <= 0) {
        session.close(state == S_FARCLOSE_LINGER ? Session::far_gone_reason : Session::timeout_reason);
        tick.verdict = session_tick::remove;
        return tick;
    }
    if (state == S_FARCLOSE_LINGER) {
        tick.next_tick_ms = open.idle_remaining_ms();
        return tick;
    }
    tick.send_close_request = state == S_NEARCLOSE;
    // Only the initiator keeps the path alive; a responder answers its pings.
    tick.send_ping = state == S_OPEN && session.is_initiator();
    open.restart_keepalive();
    tick.next_tick_ms = std::min(open.idle_remaining_ms(), open.keepalive_remaining_ms());
    return tick;
}

close_report report_close(Session& session) {
    close_report report;
    if (session.close_reported()) return report;
    if (session.state() == S_NEARCLOSE) {
        report.send_close_request = true;
        return report;
    }
    session.mark_close_reported();
    report.notify_reason = session.close_reason();
    return report;
}

}  // namespace rtmfplib::impl
