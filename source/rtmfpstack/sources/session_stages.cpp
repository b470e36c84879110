#include <glog/logging.h>

#include <algorithm>

#include "Session.h"
#include "core_stages.h"
#include "session_manage.h"
#include "session_report.h"

namespace rtmfplib::impl {
namespace {

using handler_t::handled;
using handler_t::pending_task;

Session& session_of(const counted_ref<packet_session>& owner) { return *static_cast<Session*>(owner.get()); }

void push_close(handler_t::queue_adapter<task::session_close>& out, counted_ref<Session> s) {
    pending_task<task::session_close> close(out);
    close->session = std::move(s);
    close.push();
}

}  // namespace

Session_Handler::Session_Handler()
    : chunk_in(*this, [this](task::session& t) {
          Session& s = session_of(t.owner);
          auto answer = answer_session_chunk(s, t.chunk);
          if (answer.reply) {
              pending_task<task::session> reply(reply_out);
              reply->owner = t.owner;
              reply->chunk = std::move(*answer.reply);
              reply.push();
          }
          if (answer.closing) {
              pending_task<task::session_close> close(close_out);
              close->session = counted_ref<Session>(&s, t.owner.counter());
              close.push();
          }
          return handled::finished;
      }) {
    declare_outqueue(reply_out);
    declare_outqueue(close_out);
}

SessionControl_Handler::SessionControl_Handler()
    : open_in(*this, [this](task::session_open& t) { return opened(t); }),
      close_in(*this, [this](task::session_close& t) { return closing(t); }) {
    declare_outqueue(sessconn_out);
    declare_outqueue(sessclose_out);
    declare_outqueue(chunk_out);
}

handled SessionControl_Handler::opened(task::session_open& t) {
    Session& s = *t.session;
    pending_task<stack_if::stacknotify_sessconn> report(sessconn_out);
    if (!fill_open_report(s, *report)) return handled::finished;
    report->fill_visitor(s.iface());
    // A responder's visitor led to its server session; the interface binds
    // the session to its own interface session when it accepts it.
    if (!s.is_initiator()) s.bind_interface(nullptr);
    report.push();
    // A responder keeps its handshake to repeat its RIKeying until its
    // first management tick.
    if (s.state() == S_OPEN) release_handshake(s);
    return handled::finished;
}

handled SessionControl_Handler::closing(task::session_close& t) {
    Session& s = *t.session;
    const close_report report = report_close(s);
    if (report.send_close_request) {
        pending_task<task::session> request(chunk_out);
        request->owner = t.session;
        request->chunk = task::session_chunk::close_request{};
        request.push();
    }
    if (report.notify_reason) {
        pending_task<stack_if::stacknotify_sessclose> closed(sessclose_out);
        closed->errcode = static_cast<std::uint32_t>(*report.notify_reason);
        closed->fill_visitor(s.iface());
        closed.push();
    }
    return handled::finished;
}

void leave_arena(core_collections& c, Session& s) {
    if (!s.arena_ref()) return;
    Arena& arena = *s.arena_ref();
    if (s.by_url()) arena.accept_mode.store(0);
    if (arena.session_count() > 0) arena.release();
}

Session_Manage_Handler::Session_Manage_Handler(core_collections& c)
    : due_in(*this, [this](task::delay_hosting& t) { return tick(t); }), c_(c) {
    declare_outqueue(again_out);
    declare_outqueue(chunk_out);
    declare_outqueue(close_out);
}

void Session_Manage_Handler::send(Session& s, decltype(task::session::chunk) chunk) {
    pending_task<task::session> t(chunk_out);
    t->owner = c_.ref(s);
    t->chunk = std::move(chunk);
    t.push();
}

handled Session_Manage_Handler::tick(task::delay_hosting& t) {
    Session& s = *static_cast<Session*>(t.session.get());
    if (s.removed()) return remove(t, s);
    const session_tick decided = manage_session(s);
    if (decided.verdict == session_tick::remove) return remove(t, s);
    if (decided.send_close_request) send(s, task::session_chunk::close_request{});
    if (decided.send_ping) send(s, task::session_chunk::ping{});
    t.remaining_ms = static_cast<std::int32_t>(std::max<std::int64_t>(decided.next_tick_ms, 0));
    again_out.push(&t);
    return handled::handed_on;
}

handled Session_Manage_Handler::remove(task::delay_hosting& t, Session& s) {
    if (!s.removed()) {
        if (!s.hs_tag().empty() && c_.by_tag.find(s.hs_tag()) == &s) c_.by_tag.erase(s.hs_tag());
        leave_arena(c_, s);
        push_close(close_out, c_.ref(s));
        s.set_removed(true);
    }
    t.session.reset();
    // Its entry in the session index is the one reference the session keeps
    // for itself.
    if (c_.sessions.references(s) > 1) {
        t.session = c_.ref(s);
        t.remaining_ms = removal_recheck_ms;
        again_out.push(&t);
        return handled::handed_on;
    }
    c_.by_sid.erase(s.sid());
    Arena* arena = s.arena_ref().get();
    c_.sessions.remove(s);
    if (arena && arena->session_count() == 0 && c_.arenas.contains(arena) && c_.arenas.references(*arena) == 0)
        c_.arenas.remove(*arena);
    return handled::finished;
}

}  // namespace rtmfplib::impl
