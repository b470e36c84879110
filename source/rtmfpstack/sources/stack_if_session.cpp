#include "stack_if_session.h"

#include <glog/logging.h>

#include "rtmfp_assert.h"

namespace rtmfplib::stack_if::st {
namespace {

std::uint32_t next_initiator_id() {
    static std::atomic<std::uint32_t> counter{1};
    return 2 * counter.fetch_add(1);
}

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// A kind of 62 or less names the flow's purpose; the high bits say whether
// it goes to a server or to a peer.
std::uint32_t combined_kind(std::uint32_t kind, bool server_sess) {
    if (kind == 0 || kind > 62) return kind;
    return kind | (server_sess ? 64u : 128u);
}

}  // namespace

stack_if_session_st_v1::stack_if_session_st_v1(Interface_Task_Queue& tasks, std::uint32_t id)
    : task_q_(&tasks), session_id_(id) {}

std::shared_ptr<stack_if_session_st_v1> stack_if_session_st_v1::create_initiator(Interface_Task_Queue& tasks) {
    std::shared_ptr<stack_if_session_st_v1> s(new stack_if_session_st_v1(tasks, next_initiator_id()));
    LOG(INFO) << "interface session " << s->session_id_ << " is created as initiator";
    s->self_ = s;
    s->visitor_.bind(*s);
    return s;
}

std::shared_ptr<stack_if_session_st_v1> stack_if_session_st_v1::create_responder(Interface_Task_Queue& tasks,
                                                                                 std::uint32_t id) {
    std::shared_ptr<stack_if_session_st_v1> s(new stack_if_session_st_v1(tasks, id));
    RTMFP_ASSERT(!s->is_initiator(), "");
    LOG(INFO) << "interface session " << id << " is opened as responder";
    s->self_ = s;
    s->visitor_.bind(*s);
    return s;
}

stack_if_session_st_v1::~stack_if_session_st_v1() {
    LOG(INFO) << "interface session " << session_id_ << " is released";
}

void stack_if_session_st_v1::release() {
    close_step(1);
    // An event being delivered on another thread ends first.
    { std::lock_guard<std::recursive_mutex> wait_for_events(event_lock_); }
    auto last = std::move(self_);
}

std::uint32_t stack_if_session_st_v1::set_event_handler(rtmfpstack_events* handler) {
    if (!is_initiator()) {
        event_handler_.store(handler);
        return RESULT_OK;
    }
    std::uint32_t expected = JUST_CREATE;
    if (inner_state_.load() != expected) return RESULT_WRONG_STATE;
    event_handler_.store(handler);
    inner_state_.store(READY);
    return RESULT_OK;
}

std::uint32_t stack_if_session_st_v1::connect(const char* url) {
    std::unique_lock<std::mutex> lock(data_lock_);
    if (inner_state_.load() != READY) return RESULT_WRONG_STATE;
    url_text_ = url ? url : "";
    Interface_Task_Queue* tasks = task_q_.load();
    stacktask_conn* task = tasks ? tasks->alloc().alloc_conn() : nullptr;
    if (!task) return RESULT_NO_TASK;
    server_sess_ = true;
    inner_state_.store(CONNECTING);
    lock.unlock();
    task->session_id = session_id_;
    task->url = url_text_;
    task->fill_visitor(&visitor_);
    tasks->push(task);
    return RESULT_OK;
}

std::uint32_t stack_if_session_st_v1::connect_peer(stack_interface_session* server, const std::uint8_t* far_peer_id) {
    std::unique_lock<std::mutex> lock(data_lock_);
    if (inner_state_.load() != READY) return RESULT_WRONG_STATE;
    if (!server || server->inner_state() != OPEN) return RESULT_SERVER_NOT_OPEN;
    Interface_Task_Queue* tasks = task_q_.load();
    stacktask_connpeer* task = tasks ? tasks->alloc().alloc_connpeer() : nullptr;
    if (!task) return RESULT_NO_TASK;
    inner_state_.store(CONNECTING);
    far_id_bytes_.assign(reinterpret_cast<const char*>(far_peer_id), 32);
    far_id_ptr_.store(bytes_of(far_id_bytes_));
    lock.unlock();
    task->session_id = session_id_;
    task->far_peer_id = far_id_bytes_;
    task->server_session_id = server->id();
    task->fill_visitor(&visitor_);
    tasks->push(task);
    return RESULT_OK;
}

void stack_if_session_st_v1::close() { close_step(0); }

void stack_if_session_st_v1::close_step(std::uint32_t abort) {
    std::unique_lock<std::mutex> lock(data_lock_);
    const std::uint32_t now = inner_state_.load();
    if (now != CONNECTING && now != OPEN) return;
    Interface_Task_Queue* tasks = task_q_.load();
    if (!tasks) return;
    stacktask_closesess* task = tasks->alloc().alloc_closesess();
    if (!task) {
        LOG(ERROR) << "No memory for close core session";
        return;
    }
    inner_state_.store(CLOSED);
    lock.unlock();
    task->session_id = session_id_;
    task->abort = abort;
    tasks->push(task);
}

std::uint64_t stack_if_session_st_v1::new_flow_id() {
    std::lock_guard<std::mutex> lock(data_lock_);
    return flow_counter_++;
}

std::uint64_t stack_if_session_st_v1::associated_flow(std::uint64_t local_id) {
    std::lock_guard<std::mutex> lock(data_lock_);
    auto found = by_local_.find(local_id);
    return found == by_local_.end() ? no_associated_flow : found->second;
}

std::uint32_t stack_if_session_st_v1::write(std::uint64_t flow_id, Message* message, bool first, std::uint32_t kind) {
    if (inner_state_.load() != OPEN) return RESULT_WRONG_STATE;
    Interface_Task_Queue* tasks = task_q_.load();
    if (!tasks) return RESULT_NO_TASK;
    stacktask_writemsg* task = nullptr;
    if (first) {
        stacktask_firstwritemsg* opening = tasks->alloc().alloc_firstwritemsg();
        if (!opening) return RESULT_NO_TASK;
        opening->kind = kind;
        opening->associated_flow_id = associated_flow(flow_id);
        task = opening;
    } else {
        task = tasks->alloc().alloc_writemsg();
        if (!task) return RESULT_NO_TASK;
    }
    task->session_id = session_id_;
    task->flow_id = flow_id;
    task->message = message;
    tasks->push(task);
    return RESULT_OK;
}

std::uint32_t stack_if_session_st_v1::write_message(std::uint64_t flow_id, Message* message,
                                                    const std::uint32_t* kind) {
    return write(flow_id, message, kind != nullptr, kind ? *kind : 0);
}

std::uint32_t stack_if_session_st_v1::write_message(std::uint64_t flow_id, Message* message, std::uint32_t kind) {
    if (kind == 0) return write(flow_id, message, false, 0);
    return write(flow_id, message, true, combined_kind(kind, server_sess_));
}

void stack_if_session_st_v1::close_flow(std::uint64_t flow_id) {
    Interface_Task_Queue* tasks = task_q_.load();
    if (inner_state_.load() != OPEN || !tasks) return;
    stacktask_closeflow* task = tasks->alloc().alloc_closeflow();
    if (!task) return;
    task->session_id = session_id_;
    task->flow_id = flow_id;
    task->associated_flow_id = associated_flow(flow_id);
    tasks->push(task);
}

void stack_if_session_st_v1::apply(stacknotify_sessbasic& n) {
    switch (n.optype()) {
        case NOTIFY_SESSCONN: connected(static_cast<stacknotify_sessconn&>(n)); break;
        case NOTIFY_SESSCLOSE: closed(static_cast<stacknotify_sessclose&>(n)); break;
        case NOTIFY_WRITEMSG: {
            std::lock_guard<std::recursive_mutex> events(event_lock_);
            auto* handler = event_handler_.load();
            if (handler && is_open()) handler->on_written(static_cast<stacknotify_writemsg&>(n).flow_id, n.errcode);
            break;
        }
        case NOTIFY_FLOWEXC: {
            std::lock_guard<std::recursive_mutex> events(event_lock_);
            auto* handler = event_handler_.load();
            if (handler && is_open()) handler->on_flow_closed(n.errcode, static_cast<stacknotify_flowexc&>(n).flow_id);
            break;
        }
        case NOTIFY_READMSG: message(static_cast<stacknotify_readmsg&>(n)); break;
        case NOTIFY_FIRSTREADMSG: first_message(static_cast<stacknotify_firstreadmsg&>(n)); break;
        default: break;
    }
}

void stack_if_session_st_v1::connected(stacknotify_sessconn& n) {
    RTMFP_ASSERT(n.errcode == 0, "");
    if (!is_initiator()) RTMFP_ASSERT(inner_state_.load() == JUST_CREATE, "");
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        far_id_bytes_ = n.far_peer_id;
        far_nonce_bytes_ = n.far_nonce;
        near_id_bytes_ = n.near_peer_id;
        near_nonce_bytes_ = n.near_nonce;
        endpoint_copy_ = n.endpoint;
        far_id_ptr_.store(bytes_of(far_id_bytes_));
        far_nonce_ptr_.store(bytes_of(far_nonce_bytes_));
        near_id_ptr_.store(bytes_of(near_id_bytes_));
        near_nonce_ptr_.store(bytes_of(near_nonce_bytes_));
        endpoint_ptr_.store(&endpoint_copy_);
    }
    if (!is_initiator()) {
        // Announced on its server session, which the dispatcher does next.
        inner_state_.store(OPEN);
        return;
    }
    std::lock_guard<std::recursive_mutex> events(event_lock_);
    const std::uint32_t before = inner_state_.exchange(OPEN);
    auto* handler = event_handler_.load();
    if (before == CONNECTING && handler) handler->on_connected(0);
}

void stack_if_session_st_v1::closed(stacknotify_sessclose& n) {
    std::lock_guard<std::recursive_mutex> events(event_lock_);
    const std::uint32_t before = inner_state_.exchange(CLOSED);
    auto* handler = event_handler_.load();
    if (!handler) return;
    if (before == CONNECTING) handler->on_connected(n.errcode);
    if (before == OPEN) handler->on_closed(n.errcode);
}

void stack_if_session_st_v1::message(stacknotify_readmsg& n) {
    std::uint64_t local_id = 0;
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        auto found = by_receive_.find(n.flow_id);
        if (found == by_receive_.end()) {
            LOG(ERROR) << "Receive a message from unknonwn flow " << n.flow_id;
            return;
        }
        local_id = found->second;
    }
    std::lock_guard<std::recursive_mutex> events(event_lock_);
    auto* handler = event_handler_.load();
    if (handler && is_open()) handler->on_message(local_id, n.take_message(), n.errcode);
}

void stack_if_session_st_v1::map_flow(std::uint64_t local_id, std::uint64_t receive_id) {
    if (auto old = by_receive_.find(receive_id); old != by_receive_.end()) {
        by_local_.erase(old->second);
        by_receive_.erase(old);
    }
    if (auto old = by_local_.find(local_id); old != by_local_.end()) {
        by_receive_.erase(old->second);
        by_local_.erase(old);
    }
    by_local_.emplace(local_id, receive_id);
    by_receive_.emplace(receive_id, local_id);
}

void stack_if_session_st_v1::first_message(stacknotify_firstreadmsg& n) {
    std::uint64_t local_id = 0;
    bool is_new = false;
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        is_new = n.associated_flow_id == no_associated_flow;
        local_id = is_new ? flow_counter_++ : n.associated_flow_id;
        map_flow(local_id, n.flow_id);
    }
    std::lock_guard<std::recursive_mutex> events(event_lock_);
    auto* handler = event_handler_.load();
    if (!handler || !is_open()) return;
    if (is_new) handler->on_flow_opened(local_id, &n.kind);
    if (n.message) handler->on_message(local_id, n.take_message(), n.errcode);
}

void stack_if_session_st_v1::adopt_peer(std::shared_ptr<Interface_Session> peer) {
    auto incoming = std::static_pointer_cast<stack_if_session_st_v1>(peer);
    RTMFP_ASSERT(server_sess_, "");
    // The incoming session's lock first: its own close ends the server
    // session's owner, which takes the server's lock inside the incoming one.
    std::lock_guard<std::recursive_mutex> incoming_events(incoming->event_lock_);
    std::lock_guard<std::recursive_mutex> events(event_lock_);
    if (!is_open()) {
        incoming->release();
        return;
    }
    stacktask_bindpeer* task = nullptr;
    Interface_Task_Queue* tasks = task_q_.load();
    if (tasks) {
        std::lock_guard<std::mutex> lock(data_lock_);
        task = tasks->alloc().alloc_bindpeer();
    }
    if (!task) {
        LOG(ERROR) << "No memory for binding peer, this session will be abandoned";
        incoming->release();
        return;
    }
    task->session_id = incoming->session_id_;
    task->fill_visitor(&incoming->visitor_);
    tasks->push(task);
    auto* handler = event_handler_.load();
    const bool kept = handler && handler->on_incoming(incoming->endpoint(), incoming->far_id(), incoming.get());
    if (!kept) incoming->release();
}

}  // namespace rtmfplib::stack_if::st
