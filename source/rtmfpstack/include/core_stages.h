#pragma once
#include <cstdint>
#include <memory>

#include "Arena.h"
#include "Handshake_Initiator.h"
#include "Handshake_Responder.h"
#include "chunk_tasks.h"
#include "core_tasks.h"
#include "datagram_tasks.h"
#include "flow_tasks.h"
#include "hosting_tasks.h"
#include "packet_tasks.h"
#include "rtmfp_handlers_core.h"
#include "stack_if_queues.h"

// The stages of the core that act on whole sessions: their handshakes, their
// control chunks and management ticks, their reports to the interface, and
// the operations the interface sends.
namespace rtmfplib::impl {

class private_io;

// What the session stages share: the live sessions, their two indexes, the
// arenas, and the I/O service and clock they run on.
struct core_collections {
    session_set& sessions;
    handshake_index& by_tag;
    session_index& by_sid;
    collect::shadow_collection<Arena>& arenas;
    private_io& io;
    const clock_source& clock;
    // Arenas open an IPv6 socket beside the IPv4 one.
    bool ipv6 = true;

    counted_ref<Session> ref(Session& s) { return sessions.ref(s); }
};

// This end's side of the handshakes it starts, and the RIKeying of a
// responder session the application accepted.
class Handshake_Initiator_Handler : public handler_t::handler_core {
public:
    explicit Handshake_Initiator_Handler(core_collections& c);

    handler_t::in_queue<task::nameresolve> resolved_in;
    handler_t::in_queue<task::handshake_begin> begin_in;
    handler_t::in_queue<task::handshake_init> answer_in;

    // Resolver results, pushed inside a poll and run by the core's commit.
    handler_t::queue_adapter<task::nameresolve> resolved_out;
    handler_t::queue_adapter<task::datagram_in> receive_out;
    handler_t::queue_adapter<task::handshake_out> handshake_out;
    handler_t::queue_adapter<task::delay_hosting> check_out;
    handler_t::queue_adapter<task::session_open> open_out;

private:
    handler_t::handled begin(task::handshake_begin& t);
    handler_t::handled resolved(task::nameresolve& t);
    handler_t::handled answered(task::handshake_init& t);
    void send_handshake(Session& s, bool advance);
    void host_check(Session& s, std::int64_t delay_ms);

    core_collections& c_;
    Handshake_Initiator initiator_;
};

// The answers to IHellos and IIKeyings; sessions the far ends open.
class Handshake_Responder_Handler : public handler_t::handler_core {
public:
    explicit Handshake_Responder_Handler(core_collections& c);

    handler_t::in_queue<task::handshake_resp> request_in;

    handler_t::queue_adapter<task::handshake_out> handshake_out;
    handler_t::queue_adapter<task::handshake_nosess_out> nosess_out;
    handler_t::queue_adapter<task::delay_hosting> check_out;
    handler_t::queue_adapter<task::session_open> open_out;

private:
    handler_t::handled answer(task::handshake_resp& t);

    core_collections& c_;
    Handshake_Responder responder_;
};

// A handshake start that failed: the session ends through its management.
class HSInit_Exception_Handler : public handler_t::handler_core {
public:
    explicit HSInit_Exception_Handler(core_collections& c);

    handler_t::in_queue<task::nameresolve> resolved_in;
    handler_t::in_queue<task::handshake_begin> begin_in;
    handler_t::queue_adapter<task::delay_hosting> manage_out;

private:
    void fail(Session* s);

    core_collections& c_;
};

// The handshake's check: resends, time-out, and the hand-over of an opened
// (or ended) session to session management.
class Handshake_Manage_Handler : public handler_t::handler_core {
public:
    explicit Handshake_Manage_Handler(core_collections& c);

    handler_t::in_queue<task::delay_hosting> due_in;

    handler_t::queue_adapter<task::delay_hosting> again_out;
    handler_t::queue_adapter<task::delay_hosting> manage_out;
    handler_t::queue_adapter<task::handshake_out> handshake_out;
    handler_t::queue_adapter<task::session_close> close_out;

private:
    handler_t::handled check(task::delay_hosting& t);

    core_collections& c_;
};

// Control chunks received for a session: Ping, Ping Reply, Close Request and
// Close Acknowledgement.
class Session_Handler : public handler_t::handler_core {
public:
    Session_Handler();

    handler_t::in_queue<task::session> chunk_in;
    handler_t::queue_adapter<task::session> reply_out;
    handler_t::queue_adapter<task::session_close> close_out;
};

// The reports of opened and ended sessions to the interface.
class SessionControl_Handler : public handler_t::handler_core {
public:
    SessionControl_Handler();

    handler_t::in_queue<task::session_open> open_in;
    handler_t::in_queue<task::session_close> close_in;

    handler_t::queue_adapter<stack_if::stacknotify_sessconn> sessconn_out;
    handler_t::queue_adapter<stack_if::stacknotify_sessclose> sessclose_out;
    handler_t::queue_adapter<task::session> chunk_out;

private:
    handler_t::handled opened(task::session_open& t);
    handler_t::handled closing(task::session_close& t);
};

// The management tick of every session past its handshake: keepalive, close
// requests, time-outs, and the removal of ended sessions once nothing refers
// to them.
class Session_Manage_Handler : public handler_t::handler_core {
public:
    // A removed session still referred to is looked at again this often.
    static constexpr std::int32_t removal_recheck_ms = 2000;

    explicit Session_Manage_Handler(core_collections& c);

    handler_t::in_queue<task::delay_hosting> due_in;

    handler_t::queue_adapter<task::delay_hosting> again_out;
    handler_t::queue_adapter<task::session> chunk_out;
    handler_t::queue_adapter<task::session_close> close_out;

private:
    handler_t::handled tick(task::delay_hosting& t);
    handler_t::handled remove(task::delay_hosting& t, Session& s);
    void send(Session& s, decltype(task::session::chunk) chunk);

    core_collections& c_;
};

// Leaves the session's arena; the arena goes with its last session.
void leave_arena(core_collections& c, Session& s);

// The interface's operations on sessions and their flows.
class StackOPDispatcher_Handler : public handler_t::handler_core {
public:
    explicit StackOPDispatcher_Handler(core_collections& c);

    handler_t::in_queue<stack_async_op_task> op_in;

    handler_t::queue_adapter<task::handshake_begin> begin_out;
    handler_t::queue_adapter<task::session_close> close_out;
    handler_t::queue_adapter<task::flow_out> flow_out;
    handler_t::queue_adapter<task::flowctrl_out> ack_out;
    // The close of a send flow reaches the interface once.
    handler_t::queue_adapter<task::flow_outret> closed_out;

private:
    handler_t::handled dispatch(stack_async_op_task& op);
    void connect(stack_if::stacktask_conn& op);
    void connect_peer(stack_if::stacktask_connpeer& op);
    void close_session(stack_if::stacktask_closesess& op);
    void bind_peer(stack_if::stacktask_bindpeer& op);
    void write(stack_if::stacktask_writemsg& op, const stack_if::stacktask_firstwritemsg* opening);
    void resume_flow(stack_if::stacktask_dropmsg& op);
    void close_flow(stack_if::stacktask_closeflow& op);
    Session& open_session_for_flows(std::uint32_t session_id);
    void send_later(Session& s);
    // A new session of this end joins the sessions and starts its handshake.
    void start(std::unique_ptr<Session> made, const Interface_Sess_Visitor* visitor);
    void begin(Session& s);

    core_collections& c_;
};

// The operations whose dispatch failed, reported to the interface.
class StackOPException_Handler : public handler_t::handler_core {
public:
    explicit StackOPException_Handler(core_collections& c);

    handler_t::in_queue<stack_async_op_task> failed_in;

    handler_t::queue_adapter<stack_if::stacknotify_sessclose> sessclose_out;
    handler_t::queue_adapter<stack_if::stacknotify_writemsg> writemsg_out;

private:
    handler_t::handled report(stack_async_op_task& op);

    core_collections& c_;
};

}  // namespace rtmfplib::impl
