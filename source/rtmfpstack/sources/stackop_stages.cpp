#include <glog/logging.h>

#include "Handshake.h"
#include "RecvFlow.h"
#include "SendFlow.h"
#include "Session.h"
#include "core_stages.h"
#include "handler_failure.h"
#include "rtmfp_url.h"

namespace rtmfplib::impl {
namespace {

using handler_t::handled;
using handler_t::pending_task;
using namespace stack_if;

bool is_open(const Session* s) { return s && s->is_open(); }

}  // namespace

StackOPDispatcher_Handler::StackOPDispatcher_Handler(core_collections& c)
    : op_in(*this, [this](stack_async_op_task& op) { return dispatch(op); }), c_(c) {
    declare_outqueue(begin_out);
    declare_outqueue(close_out);
    declare_outqueue(flow_out);
    declare_outqueue(ack_out);
    declare_outqueue(closed_out);
}

handled StackOPDispatcher_Handler::dispatch(stack_async_op_task& op) {
    switch (op.optype()) {
        case OP_CONN: connect(static_cast<stacktask_conn&>(op)); break;
        case OP_CONNPEER: connect_peer(static_cast<stacktask_connpeer&>(op)); break;
        case OP_CLOSESESS: close_session(static_cast<stacktask_closesess&>(op)); break;
        case OP_WRITEMSG: write(static_cast<stacktask_writemsg&>(op), nullptr); break;
        case OP_FIRSTWRITEMSG:
            write(static_cast<stacktask_writemsg&>(op), &static_cast<stacktask_firstwritemsg&>(op));
            break;
        case OP_DROPMSG: resume_flow(static_cast<stacktask_dropmsg&>(op)); break;
        case OP_CLOSEFLOW: close_flow(static_cast<stacktask_closeflow&>(op)); break;
        case OP_BINDPEER: bind_peer(static_cast<stacktask_bindpeer&>(op)); break;
        default: break;
    }
    return handled::finished;
}

void StackOPDispatcher_Handler::start(std::unique_ptr<Session> made, const Interface_Sess_Visitor* visitor) {
    made->bind_interface(visitor);
    Session& s = c_.sessions.add(std::move(made));
    c_.by_sid.insert(s.sid(), s);
    begin(s);
}

void StackOPDispatcher_Handler::begin(Session& s) {
    pending_task<task::handshake_begin> t(begin_out);
    t->session = c_.ref(s);
    t.push();
}

void StackOPDispatcher_Handler::connect(stacktask_conn& op) {
    Session::options opts;
    if (!parse_rtmfp_url(op.url, opts.host, opts.port)) throw handshake_create_fail("Handshake create failure");
    opts.sid = op.session_id;
    opts.by_url = true;
    opts.target.assign(op.url.begin(), op.url.end());
    Arena& arena = c_.arenas.add(std::make_unique<Arena>(c_.io, c_.ipv6));
    auto made = std::make_unique<Session>(opts, c_.clock);
    if (!prepare_handshake(*made, &arena, nullptr)) {
        made.reset();
        c_.arenas.remove(arena);
        throw handshake_create_fail("Handshake create failure");
    }
    arena.acquire();
    made->set_arena_ref(c_.arenas.ref(arena));
    start(std::move(made), op.visitor);
}

void StackOPDispatcher_Handler::connect_peer(stacktask_connpeer& op) {
    Session* server = c_.by_sid.find(op.server_session_id);
    if (!server || !server->arena_ref()) throw session_create_fail("Session create failure");
    Session::options opts;
    opts.sid = op.session_id;
    opts.target.assign(op.far_peer_id.begin(), op.far_peer_id.end());
    auto made = std::make_unique<Session>(opts, c_.clock);
    if (!prepare_handshake(*made, server->arena_ref().get(), server))
        throw handshake_create_fail("Handshake create failure");
    server->arena_ref()->acquire();
    made->set_arena_ref(server->arena_ref());
    start(std::move(made), op.visitor);
}

void StackOPDispatcher_Handler::close_session(stacktask_closesess& op) {
    Session* s = c_.by_sid.find(op.session_id);
    if (!s) return;
    if (s->close_reason() == 0) s->close(Session::user_close_reason);
    pending_task<task::session_close> t(close_out);
    t->session = c_.ref(*s);
    t.push();
}

void StackOPDispatcher_Handler::bind_peer(stacktask_bindpeer& op) {
    Session* s = c_.by_sid.find(op.session_id);
    // Only a responder session still waiting for its acceptance.
    if (!s || !s->hs() || s->is_initiator() || s->state() >= S_OPEN_FAILED) return;
    s->bind_interface(op.visitor);
    open_session(*s);
    begin(*s);
}

Session& StackOPDispatcher_Handler::open_session_for_flows(std::uint32_t session_id) {
    Session* s = c_.by_sid.find(session_id);
    if (!is_open(s)) throw flow_invalid_fail("Session could not handle flows");
    return *s;
}

void StackOPDispatcher_Handler::send_later(Session& s) {
    pending_task<task::flow_out> out(flow_out);
    out->session = c_.ref(s);
    out.push();
}

void StackOPDispatcher_Handler::write(stacktask_writemsg& op, const stacktask_firstwritemsg* opening) {
    Session& s = open_session_for_flows(op.session_id);
    if (!op.message) throw flow_invalid_fail("No message to write");
    SendFlows& set = s.send_set();
    SendFlow* flow = set.find(op.flow_id);
    if (!flow) {
        if (!opening) throw flow_notexist_fail("Flow not exist");
        flow_params params = set.next_params(s.sid(), op.flow_id);
        const std::int32_t kind = static_cast<std::int32_t>(opening->kind);
        params.metadata_kind = &kind;
        params.associated_flow_id = opening->associated_flow_id;
        flow = &set.add(std::make_unique<SendFlow>(params, s.clock()));
    } else if (flow->state() != S_FLOW_OPEN) {
        throw flow_invalid_fail("Session could not handle flows");
    }
    flow->enqueue(std::exchange(op.message, nullptr));
    send_later(s);
}

// The task names a flow but no message (and the interface never makes it):
// nothing is dropped. The flow must exist and be open, as for a write, and it
// is given a turn to send what it holds.
void StackOPDispatcher_Handler::resume_flow(stacktask_dropmsg& op) {
    Session& s = open_session_for_flows(op.session_id);
    SendFlow* flow = s.send_set().find(op.flow_id);
    if (!flow) throw flow_notexist_fail("Flow not exist");
    if (flow->state() != S_FLOW_OPEN) throw flow_invalid_fail("Session could not handle flows");
    send_later(s);
}

void StackOPDispatcher_Handler::close_flow(stacktask_closeflow& op) {
    Session& s = open_session_for_flows(op.session_id);
    SendFlow* flow = s.send_flows() ? s.send_flows()->find(op.flow_id) : nullptr;
    if (flow && flow->state() != S_FLOW_OPEN) throw flow_invalid_fail("Session could not handle flows");
    RecvFlow* incoming = nullptr;
    if (op.associated_flow_id != no_associated_flow && s.recv_flows())
        incoming = s.recv_flows()->find(op.associated_flow_id);
    if (incoming && incoming->state() == S_FLOW_OPEN) {
        incoming->reject(0);
        pending_task<task::flowctrl_out> ack(ack_out);
        ack->session = c_.ref(s);
        ack->has_ack = incoming->take_ack(ack->ack);
        ack->exception = incoming->exception_code() + 0x10000u;
        ack.push();
    }
    if (!flow) return;
    flow->close(false);
    pending_task<task::flow_outret> closed(closed_out);
    closed->slot = flow->slot();
    closed->session = c_.ref(s);
    closed.push();
    send_later(s);
}

StackOPException_Handler::StackOPException_Handler(core_collections& c)
    : failed_in(*this, [this](stack_async_op_task& op) { return report(op); }), c_(c) {
    declare_outqueue(sessclose_out);
    declare_outqueue(writemsg_out);
}

handled StackOPException_Handler::report(stack_async_op_task& op) {
    const std::uint32_t kind = op.optype();
    if (kind == OP_CONN || kind == OP_CONNPEER) {
        pending_task<stacknotify_sessclose> n(sessclose_out);
        n->errcode = 1;
        n->fill_visitor(kind == OP_CONN ? static_cast<stacktask_conn&>(op).visitor
                                        : static_cast<stacktask_connpeer&>(op).visitor);
        n.push();
    } else if (kind == OP_WRITEMSG || kind == OP_FIRSTWRITEMSG) {
        auto& write = static_cast<stacktask_writemsg&>(op);
        Session* s = c_.by_sid.find(write.session_id);
        if (!s) throw no_session_fail("No session");
        pending_task<stacknotify_writemsg> n(writemsg_out);
        n->errcode = 1;
        n->flow_id = write.flow_id;
        n->message_id = 0;
        n->fill_visitor(s->iface());
        n.push();
    }
    return handled::finished;
}

}  // namespace rtmfplib::impl
