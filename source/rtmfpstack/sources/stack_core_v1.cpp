#include "stack_core_v1.h"

#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "Datadispatcher_Handler.h"
#include "Decrypt_Handler.h"
#include "Encrypt_Handler.h"
#include "IORecv_Handler.h"
#include "Merge_Handler.h"
#include "NetIO_Default_Terminal_Handler.h"
#include "NetIO_Handler.h"
#include "Session.h"
#include "core_stages.h"
#include "flow_stages.h"
#include "hosting_prehandlers.h"
#include "if_task_queue_impl.h"
#include "private_io.h"

namespace rtmfplib::stack_core::st {

using namespace rtmfplib::impl;
using handler_t::connect;

template <class T>
using fifo = cache_queue_singlethread_t<T>;
template <class T>
using pool = queue_st::cache_queue_alloc_singlethread_t<T>;

// Members are built in dependency order and go in reverse: the stages and
// queues before the pools whose tasks they hold, the pools before the
// sessions and arenas those tasks refer to, the arenas' sockets before the
// I/O service.
struct v1::parts {
    explicit parts(core_options o)
        : options(std::move(o)),
          turn(options.clock ? *options.clock : clock_source::steady()),
          clock(turn),
          c{sessions, by_tag, by_sid, arenas, io, clock, options.ipv6},
          decrypt([this](std::uint32_t sid) {
              Session* s = by_sid.find(sid);
              return s ? counted_ref<packet_session>(sessions.ref(*s)) : counted_ref<packet_session>();
          }),
          recv_host(timer(), clock),
          hs_host(timer(), clock),
          sess_host(timer(), clock),
          flows_timeout_host(timer(), clock),
          linger_host(timer(), clock),
          initiator(c),
          responder(c),
          hs_exception(c),
          hs_manage(c),
          manage(c),
          async(io),
          op_dispatch(c),
          op_exception(c),
          recv_notify(messages),
          task_queue(task_alloc, async) {}

    std::unique_ptr<wait_timer> timer() { return options.make_timer ? options.make_timer(io) : io.make_timer(); }
    void wire(Interface_Notify_Queue& notifications);
    void wire_flows(Interface_Notify_Queue& notifications);
    void drain();
    void end_sessions();
    void wait_for_sends();

    core_options options;
    turn_clock turn;
    const clock_source& clock;
    private_io io;
    collect::shadow_collection<Arena> arenas;
    session_set sessions;
    handshake_index by_tag{sessions};
    session_index by_sid{sessions};
    core_collections c;

    pool<task::datagram_in> datagram_in_pool;
    pool<task::datagram_out> datagram_out_pool;
    pool<task::workdata_in> workdata_in_pool;
    pool<recv_retry> retry_pool;
    pool<task::delay_hosting> hs_delay_pool;
    pool<task::delay_hosting> sess_delay_pool;
    pool<task::delay_hosting> flows_delay_pool;
    pool<task::delay_hosting> linger_delay_pool;
    pool<task::workdata_out> workdata_out_pool;
    stack_if_impl::interface_item_alloc op_alloc;
    Interface_Task_Alloc* task_alloc = nullptr;
    // Where received messages will be made, once flows deliver them.
    Interface_Msg_Alloc* messages = nullptr;

    fifo<task::datagram_in> to_iorecv{datagram_in_pool};
    fifo<task::datagram_in> to_receive{datagram_in_pool};
    fifo<task::datagram_in> to_decrypt{datagram_in_pool};
    fifo<recv_retry> to_retry_host{retry_pool};
    fifo<recv_retry> retry_due{retry_pool};
    fifo<task::workdata_in> to_dispatcher{workdata_in_pool};
    fifo<task::workdata_in> to_flows{workdata_in_pool};
    fifo<task::flowctrl> to_flowctrl;
    fifo<task::session> to_session_stage;
    fifo<task::session> to_merge_session;
    fifo<task::handshake_init> to_initiator;
    fifo<task::handshake_resp> to_responder;
    fifo<task::handshake_out> to_merge_handshake;
    fifo<task::handshake_nosess_out> to_merge_nosess;
    fifo<task::workdata_out> to_encrypt{workdata_out_pool};
    fifo<task::workdata_out> to_ack_merge{workdata_out_pool};
    fifo<task::flow_out> to_send_merge;
    fifo<task::flowctrl_out> to_ack_ctrl;
    fifo<task::flow_outret> to_send_notify;
    fifo<task::flow_outret> to_recv_notify;
    fifo<task::delay_hosting> to_flows_host{flows_delay_pool};
    fifo<task::delay_hosting> flows_due{flows_delay_pool};
    fifo<task::delay_hosting> to_linger_host{linger_delay_pool};
    fifo<task::delay_hosting> linger_due{linger_delay_pool};
    fifo<task::datagram_out> to_send{datagram_out_pool};
    fifo<task::datagram_out> sent{datagram_out_pool};
    fifo<task::nameresolve> resolved;
    fifo<task::nameresolve> resolve_failed;
    fifo<task::handshake_begin> to_begin;
    fifo<task::handshake_begin> begin_failed;
    fifo<task::delay_hosting> to_hs_host{hs_delay_pool};
    fifo<task::delay_hosting> hs_due{hs_delay_pool};
    fifo<task::delay_hosting> to_sess_host{sess_delay_pool};
    fifo<task::delay_hosting> sess_due{sess_delay_pool};
    fifo<task::session_open> to_open;
    fifo<task::session_close> to_close;
    fifo<stack_async_op_task> ops{op_alloc};
    fifo<stack_async_op_task> ops_failed{op_alloc};

    NetIO_Handler netio;
    IORecv_Handler iorecv;
    Decrypt_Handler decrypt;
    Datadispatcher_Handler dispatcher;
    Merge_Handler merge;
    Encrypt_Handler encrypt;
    NetIO_Default_Terminal_Handler terminal;
    IORecv_Hosting_Handler recv_host;
    HSMgr_Hosting_Handler hs_host;
    SessMgr_Hosting_Handler sess_host;
    Flows_Timeout_Hosting_Handler flows_timeout_host;
    Flow_Linger_Hosting_Handler linger_host;
    Handshake_Initiator_Handler initiator;
    Handshake_Responder_Handler responder;
    HSInit_Exception_Handler hs_exception;
    Handshake_Manage_Handler hs_manage;
    Session_Handler session_stage;
    SessionControl_Handler control;
    Session_Manage_Handler manage;
    StackOP_Async_Handler async;
    StackOPDispatcher_Handler op_dispatch;
    StackOPException_Handler op_exception;
    Flow_SendHandler flow_send;
    Flow_RecvHandler flow_recv;
    SendFlow_Merge_Handler send_merge;
    RecvFlow_Merge_Handler ack_merge;
    Flow_Linger_Manage_Handler linger_manage;
    Flows_Timeout_Manage_Handler flows_timeout_manage;
    RecvFlowNotify_Handler recv_notify;
    SendFlowNotify_Handler send_notify;
    stack_core_impl::if_task_queue_impl task_queue;

    bool wired = false;
    bool exited = false;
    std::uint64_t started = 0;
    std::uint64_t completed = 0;
};

void v1::parts::wire(Interface_Notify_Queue& notifications) {
    iorecv.set_datagram_pool(datagram_in_pool);
    // The way in: sockets, receive, decryption, dispatch.
    connect(netio.received_out, to_iorecv, iorecv.completed_in);
    connect(iorecv.receive_again_out, to_receive, netio.receive_in);
    connect(iorecv.received_out, to_decrypt, decrypt.received_in);
    connect(iorecv.retry_out, to_retry_host, recv_host.hosted_in);
    connect(recv_host.work_out, retry_due, iorecv.retry_in);
    connect(decrypt.packet_out, to_dispatcher, dispatcher.packet_in);
    connect(dispatcher.session_out, to_session_stage, session_stage.chunk_in);
    connect(dispatcher.handshake_init_out, to_initiator, initiator.answer_in);
    connect(dispatcher.handshake_resp_out, to_responder, responder.request_in);
    connect(dispatcher.flowctrl_out, to_flowctrl, flow_send.ctrl_in);
    connect(dispatcher.flows_out, to_flows, flow_recv.packet_in);
    connect(flow_recv.rest_out, to_dispatcher, dispatcher.packet_in);

    // The way out: packing, encryption, sockets. Sends are counted both
    // ways so that exit knows when its closing packets are out.
    for (auto* out : {&session_stage.reply_out, &control.chunk_out, &manage.chunk_out})
        connect(*out, to_merge_session, merge.session_in);
    for (auto* out : {&initiator.handshake_out, &responder.handshake_out, &hs_manage.handshake_out})
        connect(*out, to_merge_handshake, merge.handshake_in);
    connect(responder.nosess_out, to_merge_nosess, merge.handshake_nosess_in);
    connect(merge.packet_out, to_encrypt, encrypt.packet_in);
    wire_flows(notifications);
    connect(encrypt.datagram_out, to_send, netio.send_in);
    encrypt.datagram_out.push = [this, push = encrypt.datagram_out.push](task::datagram_out* d) {
        ++started;
        push(d);
    };
    connect(netio.sent_out, sent, terminal.sent_in);
    netio.sent_out.push = [this, push = netio.sent_out.push](task::datagram_out* d) {
        ++completed;
        push(d);
    };

    // Handshakes and their timing.
    connect(initiator.resolved_out, resolved, initiator.resolved_in);
    connect(initiator.receive_out, to_receive, netio.receive_in);
    connect(initiator.resolved_in.exception_outlet, resolve_failed, hs_exception.resolved_in);
    connect(initiator.begin_in.exception_outlet, begin_failed, hs_exception.begin_in);
    for (auto* out : {&initiator.check_out, &responder.check_out, &hs_manage.again_out})
        connect(*out, to_hs_host, hs_host.hosted_in);
    connect(hs_host.work_out, hs_due, hs_manage.due_in);

    // Sessions: their management, reports and ends.
    for (auto* out : {&hs_manage.manage_out, &hs_exception.manage_out, &manage.again_out})
        connect(*out, to_sess_host, sess_host.hosted_in);
    connect(sess_host.work_out, sess_due, manage.due_in);
    for (auto* out : {&initiator.open_out, &responder.open_out}) connect(*out, to_open, control.open_in);
    for (auto* out : {&hs_manage.close_out, &session_stage.close_out, &manage.close_out, &op_dispatch.close_out})
        connect(*out, to_close, control.close_in);

    // The interface's operations and what goes back to it.
    connect(async.out, ops, op_dispatch.op_in);
    connect(op_dispatch.op_in.exception_outlet, ops_failed, op_exception.failed_in);
    connect(op_dispatch.begin_out, to_begin, initiator.begin_in);
    handler_t::bind_notify_outqueue(control.sessconn_out, notifications);
    handler_t::bind_notify_outqueue(control.sessclose_out, notifications);
    handler_t::bind_notify_outqueue(op_exception.sessclose_out, notifications);
    handler_t::bind_notify_outqueue(op_exception.writemsg_out, notifications);

    // After the completions of a poll: name results, sockets, timers, then
    // the interface's operations.
    io.add_commit([this] { return initiator.resolved_out.notify(); });
    io.add_commit([this] { return netio.commit(); });
    io.add_commit([this] { return sess_host.commit_timer(); });
    io.add_commit([this] { return hs_host.commit_timer(); });
    io.add_commit([this] { return recv_host.commit_timer(); });
    io.add_commit([this] { return flows_timeout_host.commit_timer(); });
    io.add_commit([this] { return linger_host.commit_timer(); });
    io.add_commit([this] { return async.commit(); });
    io.add_flush([this] { return encrypt.flush(); });
    io.add_flush([this] { return netio.flush_sends(); });
    wired = true;
}

// The flows: data and acknowledgements in and out, their timers, and what
// they report to the interface.
void v1::parts::wire_flows(Interface_Notify_Queue& notifications) {
    for (auto* out : {&flow_send.flow_out, &flows_timeout_manage.flow_out, &op_dispatch.flow_out})
        connect(*out, to_send_merge, send_merge.flow_in);
    for (auto* out : {&flow_recv.ack_out, &flows_timeout_manage.ack_out, &op_dispatch.ack_out})
        connect(*out, to_ack_ctrl, ack_merge.ctrl_in);
    connect(send_merge.packet_out, to_encrypt, encrypt.packet_in);
    connect(send_merge.ack_merge_out, to_ack_merge, ack_merge.data_in);
    connect(ack_merge.packet_out, to_encrypt, encrypt.packet_in);
    for (auto* out : {&flow_send.outret_out, &op_dispatch.closed_out})
        connect(*out, to_send_notify, send_notify.ready_in);
    connect(flow_recv.outret_out, to_recv_notify, recv_notify.ready_in);

    for (auto* out : {&flow_recv.timeout_out, &send_merge.timeout_out, &flows_timeout_manage.again_out})
        connect(*out, to_flows_host, flows_timeout_host.hosted_in);
    connect(flows_timeout_host.work_out, flows_due, flows_timeout_manage.due_in);
    for (auto* out : {&flow_send.linger_out, &flow_recv.linger_out, &linger_manage.again_out})
        connect(*out, to_linger_host, linger_host.hosted_in);
    connect(linger_host.work_out, linger_due, linger_manage.due_in);

    handler_t::bind_notify_outqueue(recv_notify.firstread_out, notifications);
    handler_t::bind_notify_outqueue(recv_notify.read_out, notifications);
    handler_t::bind_notify_outqueue(send_notify.written_out, notifications);
    handler_t::bind_notify_outqueue(send_notify.closed_out, notifications);
}

namespace {

template <class T>
void empty_queue(task_queue<T>& q) {
    while (T* t = q.pop()) q.allocator().recycle(t);
}

}  // namespace

void v1::parts::drain() {
    encrypt.flush();
    netio.flush_sends();
    empty_queue(to_dispatcher);
    empty_queue(to_iorecv);
    empty_queue(to_receive);
    empty_queue(to_decrypt);
    empty_queue(to_retry_host);
    empty_queue(retry_due);
    empty_queue(to_flows);
    empty_queue(to_flowctrl);
    empty_queue(to_session_stage);
    empty_queue(to_merge_session);
    empty_queue(to_initiator);
    empty_queue(to_responder);
    empty_queue(to_merge_handshake);
    empty_queue(to_merge_nosess);
    empty_queue(to_encrypt);
    empty_queue(to_ack_merge);
    empty_queue(to_send_merge);
    empty_queue(to_ack_ctrl);
    empty_queue(to_send_notify);
    empty_queue(to_recv_notify);
    empty_queue(to_flows_host);
    empty_queue(flows_due);
    empty_queue(to_linger_host);
    empty_queue(linger_due);
    empty_queue(to_send);
    empty_queue(sent);
    empty_queue(resolved);
    empty_queue(resolve_failed);
    empty_queue(to_begin);
    empty_queue(begin_failed);
    empty_queue(to_hs_host);
    empty_queue(hs_due);
    empty_queue(to_sess_host);
    empty_queue(sess_due);
    empty_queue(to_open);
    empty_queue(to_close);
    if (task_alloc) {
        empty_queue(ops);
        empty_queue(ops_failed);
    }
}

// Every open session tells its far end that it is gone (one Close
// Acknowledgement, which the far end takes as the end of the session).
void v1::parts::end_sessions() {
    std::vector<Session*> ending;
    handler_t::queue_adapter<task::session> out;
    connect(out, to_merge_session, merge.session_in);
    sessions.for_each([&](Session& s) { ending.push_back(&s); });
    std::sort(ending.begin(), ending.end(), [](Session* a, Session* b) { return a->sid() < b->sid(); });
    for (Session* s : ending) {
        if (!s->is_open()) continue;
        handler_t::pending_task<task::session> ack(out);
        ack->owner = sessions.ref(*s);
        ack->chunk = task::session_chunk::close_ack{};
        ack.push();
        out.notify();
    }
}

// The closing packets go out within the exit deadline. A datagram whose
// family has no socket in its arena never completes, so the wait cannot be
// for every one of them.
void v1::parts::wait_for_sends() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.exit_deadline_ms);
    std::int32_t error = 0;
    while (completed < started) {
        if (std::chrono::steady_clock::now() >= give_up) {
            LOG(WARNING) << "Stack exit gives up on " << (started - completed) << " datagrams not sent";
            return;
        }
        io.poll(error);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

v1::v1(core_options options) : p_(std::make_unique<parts>(std::move(options))) {}

v1::~v1() {
    if (!p_->exited) {
        // Nothing may complete into the stages after they went.
        p_->arenas.for_each([](Arena& arena) { arena.close(); });
        p_->io.run_out();
        p_->drain();
    }
}

bool v1::init(Interface_Notify_Queue* notifications) {
    if (!notifications) {
        LOG(ERROR) << "Stack core init without a notification queue";
        return false;
    }
    if (p_->wired) {
        LOG(ERROR) << "Stack core init called twice";
        return false;
    }
    p_->wire(*notifications);
    return true;
}

Interface_Task_Queue& v1::get_task_q(Interface_Task_Alloc& tasks) {
    if (!p_->wired)
        LOG(FATAL) << "Assert failed: p_working != nullptr"
                   << " Init must be called before get_task_q";
    p_->task_alloc = &tasks;
    p_->op_alloc.install(tasks);
    return p_->task_queue;
}

void v1::set_msg_alloc(Interface_Msg_Alloc& messages) { p_->messages = &messages; }

std::uint32_t v1::poll(std::int32_t& error) {
    if (!p_->wired || p_->exited) return 0;
    const turn_clock::turn turn(p_->turn);
    return static_cast<std::uint32_t>(p_->io.poll(error));
}

void v1::exit() {
    parts& p = *p_;
    if (p.exited) return;
    p.exited = true;
    if (p.wired) {
        p.sess_host.exit();
        p.hs_host.exit();
        p.recv_host.exit();
        p.flows_timeout_host.exit();
        p.linger_host.exit();
        p.drain();
        p.end_sessions();
        p.wait_for_sends();
    }
    std::vector<Session*> ending;
    p.sessions.for_each([&](Session& s) { ending.push_back(&s); });
    for (Session* s : ending) {
        if (!s->removed()) leave_arena(p.c, *s);
        if (!s->hs_tag().empty() && p.by_tag.find(s->hs_tag()) == s) p.by_tag.erase(s->hs_tag());
        p.by_sid.erase(s->sid());
    }
    p.arenas.for_each([](Arena& arena) { arena.close(); });
    p.io.run_out();
    p.drain();
    for (Session* s : ending) {
        if (p.sessions.references(*s) == 0) p.sessions.remove(*s);
    }
}

impl::core_collections& v1::collections() { return p_->c; }
Interface_Task_Queue& v1::task_queue() { return p_->task_queue; }
std::uint64_t v1::sends_started() const { return p_->started; }
std::uint64_t v1::sends_completed() const { return p_->completed; }

}  // namespace rtmfplib::stack_core::st

namespace rtmfplib::stack_core {
Core_Interface* create_core() { return new st::v1(); }
}  // namespace rtmfplib::stack_core
