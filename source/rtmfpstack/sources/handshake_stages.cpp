#include <glog/logging.h>

#include <algorithm>
#include <limits>

#include "Handshake.h"
#include "Session.h"
#include "asio_netimpl.h"
#include "core_stages.h"
#include "handler_failure.h"
#include "handshake_check.h"

namespace rtmfplib::impl {
namespace {

using handler_t::handled;
using handler_t::pending_task;

// The first check of a handshake, and the hand-over of a session to its
// management.
constexpr std::int64_t first_check_ms = 100;

Session* session_of(const counted_ref<packet_session>& owner) { return static_cast<Session*>(owner.get()); }

std::int32_t clamp_delay(std::int64_t ms) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::int32_t>::max()));
}

void push_delay(handler_t::queue_adapter<task::delay_hosting>& out, counted_ref<Session> s, std::int64_t delay_ms) {
    pending_task<task::delay_hosting> t(out);
    t->remaining_ms = clamp_delay(delay_ms);
    t->session = std::move(s);
    t.push();
}

}  // namespace

Handshake_Initiator_Handler::Handshake_Initiator_Handler(core_collections& c)
    : resolved_in(*this, [this](task::nameresolve& t) { return resolved(t); }),
      begin_in(*this, [this](task::handshake_begin& t) { return begin(t); }),
      answer_in(*this, [this](task::handshake_init& t) { return answered(t); }),
      c_(c),
      initiator_(c.by_tag) {
    declare_outqueue(receive_out);
    declare_outqueue(handshake_out);
    declare_outqueue(check_out);
    declare_outqueue(open_out);
}

void Handshake_Initiator_Handler::send_handshake(Session& s, bool advance) {
    pending_task<task::handshake_out> out(handshake_out);
    if (!s.hs() || !s.hs()->fill_out_task(*out, advance)) return;
    out->owner = c_.ref(s);
    out.push();
}

void Handshake_Initiator_Handler::host_check(Session& s, std::int64_t delay_ms) {
    push_delay(check_out, c_.ref(s), delay_ms);
}

handled Handshake_Initiator_Handler::begin(task::handshake_begin& t) {
    Session& s = *t.session;
    if (!s.is_initiator()) {
        // An accepted responder session: its RIKeying goes out now.
        send_handshake(s, false);
        return handled::finished;
    }
    if (s.close_reason() != 0) throw handshake_create_fail("Handshake create failure");
    if (s.by_url()) {
        // The resolver answers inside a later poll; the core commits the
        // result to this stage.
        resolve_host(c_.io, s.host(), [this, session = c_.ref(s)](int error, std::vector<endpoint> resolved) {
            pending_task<task::nameresolve> result(resolved_out);
            result->session = session;
            result->host = session->host();
            result->error = error;
            result->resolved = std::move(resolved);
            result.push();
        });
        return handled::finished;
    }
    c_.by_tag.insert(s.hs_tag(), s);
    send_handshake(s, false);
    host_check(s, first_check_ms);
    return handled::finished;
}

handled Handshake_Initiator_Handler::resolved(task::nameresolve& t) {
    Session& s = *t.session;
    if (t.error != 0) {
        LOG(INFO) << "Parse host name " << t.host << " fail";
        if (s.close_reason() == 0) s.close(t.error);
    }
    if (s.close_reason() != 0) throw handshake_create_fail("Handshake create failure");
    host_check(s, first_check_ms);
    if (!s.hs() || !s.hs()->on_resolved(t.resolved)) return handled::finished;
    c_.by_tag.insert(s.hs_tag(), s);
    for (const std::uint8_t is_ipv6 : {1, 0}) {
        pending_task<task::datagram_in> receive(receive_out);
        receive->peer.is_ipv6 = is_ipv6;
        receive->arena = s.arena_ref();
        receive.push();
    }
    send_handshake(s, false);
    return handled::finished;
}

handled Handshake_Initiator_Handler::answered(task::handshake_init& t) {
    if (auto* rikeying = std::get_if<chunk::rikeying>(&t.chunk)) {
        Session* s = session_of(t.owner);
        if (initiator_.on_rikeying(s, *rikeying)) {
            pending_task<task::session_open> open(open_out);
            open->session = c_.ref(*s);
            open.push();
        }
        return handled::finished;
    }
    pending_task<task::handshake_out> next(handshake_out);
    Session* s = nullptr;
    bool send = false;
    if (auto* rhello = std::get_if<chunk::rhello>(&t.chunk)) {
        send = initiator_.on_rhello(*rhello, t.peer, *next, &s);
    } else if (auto* redirect = std::get_if<chunk::redirect>(&t.chunk)) {
        send = initiator_.on_redirect(*redirect, *next, &s);
    }
    if (!send || !s) return handled::finished;
    next->owner = c_.ref(*s);
    next.push();
    return handled::finished;
}

Handshake_Responder_Handler::Handshake_Responder_Handler(core_collections& c)
    : request_in(*this, [this](task::handshake_resp& t) { return answer(t); }),
      c_(c),
      responder_(c.sessions, c.by_tag, c.by_sid, c.clock) {
    declare_outqueue(handshake_out);
    declare_outqueue(nosess_out);
    declare_outqueue(check_out);
    declare_outqueue(open_out);
}

handled Handshake_Responder_Handler::answer(task::handshake_resp& t) {
    if (!t.arena) return handled::finished;
    Arena& arena = *t.arena;
    std::optional<chunk::rhello> rhello;
    endpoint reply_to = t.peer;
    if (auto* hello = std::get_if<chunk::ihello>(&t.chunk)) {
        rhello = responder_.answer_ihello(arena, *hello, t.peer);
    } else if (auto* forwarded = std::get_if<chunk::forwarded_ihello>(&t.chunk)) {
        rhello = responder_.answer_forwarded(arena, *forwarded, t.peer);
        reply_to = forwarded->reply_address;
    } else if (auto* keying = std::get_if<chunk::iikeying>(&t.chunk)) {
        const auto made = responder_.on_iikeying(arena, *keying, t.peer);
        using result = Handshake_Responder::keying_result;
        if (made.outcome == result::repeat_rikeying) {
            pending_task<task::handshake_out> out(handshake_out);
            if (made.session->hs()->fill_out_task(*out, true)) {
                out->owner = c_.ref(*made.session);
                out.push();
            }
        } else if (made.outcome == result::created || made.outcome == result::failed) {
            arena.acquire();
            // Not offered to the application, so never reported to it.
            if (made.outcome == result::failed) made.session->bind_interface(nullptr);
            push_delay(check_out, c_.ref(*made.session), made.check_in_ms);
            if (made.outcome == result::created) {
                // The application is offered the session; its acceptance
                // opens it and sends the RIKeying.
                pending_task<task::session_open> open(open_out);
                open->session = c_.ref(*made.session);
                open.push();
            }
        }
        return handled::finished;
    }
    if (!rhello) return handled::finished;
    pending_task<task::handshake_nosess_out> out(nosess_out);
    out->peer = reply_to;
    out->arena = t.arena;
    out->chunk = std::move(*rhello);
    out.push();
    return handled::finished;
}

HSInit_Exception_Handler::HSInit_Exception_Handler(core_collections& c)
    : resolved_in(*this,
                  [this](task::nameresolve& t) {
                      fail(t.session.get());
                      return handled::finished;
                  }),
      begin_in(*this,
               [this](task::handshake_begin& t) {
                   fail(t.session.get());
                   return handled::finished;
               }),
      c_(c) {
    declare_outqueue(manage_out);
}

void HSInit_Exception_Handler::fail(Session* s) {
    if (!s) return;
    if (s->close_reason() == 0) s->close(Session::failure_reason);
    push_delay(manage_out, c_.ref(*s), first_check_ms);
}

Handshake_Manage_Handler::Handshake_Manage_Handler(core_collections& c)
    : due_in(*this, [this](task::delay_hosting& t) { return check(t); }), c_(c) {
    declare_outqueue(again_out);
    declare_outqueue(manage_out);
    declare_outqueue(handshake_out);
    declare_outqueue(close_out);
}

handled Handshake_Manage_Handler::check(task::delay_hosting& t) {
    Session& s = *static_cast<Session*>(t.session.get());
    pending_task<task::handshake_out> resend(handshake_out);
    const handshake_check result = check_handshake(s, *resend);
    if (result.resend) {
        resend->owner = c_.ref(s);
        resend.push();
    }
    if (result.verdict == handshake_check::wait) {
        t.remaining_ms = clamp_delay(result.next_check_ms);
        again_out.push(&t);
        return handled::handed_on;
    }
    if (result.verdict == handshake_check::end_session) {
        pending_task<task::session_close> close(close_out);
        close->session = c_.ref(s);
        close.push();
    }
    push_delay(manage_out, c_.ref(s), first_check_ms);
    return handled::finished;
}

}  // namespace rtmfplib::impl
