#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Interface_Session.h"
#include "rtmfpstack.h"
#include "stack_if_queues.h"

namespace rtmfplib::stack_if::st {

// The session behind every stack_interface_session: turns the user's calls
// into tasks for the core and the core's notifications into the user's
// events, and keeps which local flow id stands for which incoming flow.
class stack_if_session_st_v1 final : public stack_interface_session, public Interface_Session {
public:
    // An initiator takes the next even id of the process; a responder the
    // odd id the core gave its session.
    static std::shared_ptr<stack_if_session_st_v1> create_initiator(Interface_Task_Queue& tasks);
    static std::shared_ptr<stack_if_session_st_v1> create_responder(Interface_Task_Queue& tasks, std::uint32_t id);
    ~stack_if_session_st_v1() override;

    void release() override;
    std::uint32_t set_event_handler(rtmfpstack_events* handler) override;
    std::uint32_t connect(const char* url) override;
    std::uint32_t connect_peer(stack_interface_session* server, const std::uint8_t* far_peer_id) override;
    void close() override;
    std::uint64_t new_flow_id() override;
    std::uint32_t write_message(std::uint64_t flow_id, Message* message, const std::uint32_t* kind) override;
    std::uint32_t write_message(std::uint64_t flow_id, Message* message, std::uint32_t kind) override;
    void close_flow(std::uint64_t flow_id) override;
    bool is_open() const override { return inner_state_.load() == OPEN; }
    std::uint32_t id() const override { return session_id_; }
    std::uint32_t inner_state() const override { return inner_state_.load(); }
    const std::uint8_t* far_id() const override { return far_id_ptr_.load(); }
    const std::uint8_t* far_nonce() const override { return far_nonce_ptr_.load(); }
    const std::uint8_t* near_id() const override { return near_id_ptr_.load(); }
    const std::uint8_t* near_nonce() const override { return near_nonce_ptr_.load(); }
    const endpoint_record* endpoint() const override { return endpoint_ptr_.load(); }

    void apply(stacknotify_sessbasic& notification) override;
    void adopt_peer(std::shared_ptr<Interface_Session> peer) override;

    bool is_initiator() const { return (session_id_ & 1) == 0; }
    // The stack is going: later operations find no task queue and send
    // nothing.
    void detach() { task_q_.store(nullptr); }

private:
    stack_if_session_st_v1(Interface_Task_Queue& tasks, std::uint32_t id);

    void close_step(std::uint32_t abort);
    std::uint32_t write(std::uint64_t flow_id, Message* message, bool first, std::uint32_t kind);
    std::uint64_t associated_flow(std::uint64_t local_id);
    void connected(stacknotify_sessconn& n);
    void closed(stacknotify_sessclose& n);
    void message(stacknotify_readmsg& n);
    void first_message(stacknotify_firstreadmsg& n);
    void map_flow(std::uint64_t local_id, std::uint64_t receive_id);

    std::mutex data_lock_;
    std::recursive_mutex event_lock_;
    std::atomic<rtmfpstack_events*> event_handler_{nullptr};
    // Null once the stack is gone.
    std::atomic<Interface_Task_Queue*> task_q_;
    stack_if_prototype::inf_object_impl visitor_;
    bool server_sess_ = false;
    const std::uint32_t session_id_;
    std::string far_id_bytes_, far_nonce_bytes_, near_id_bytes_, near_nonce_bytes_, url_text_;
    endpoint_record endpoint_copy_;
    // Local flow id <-> the core's id of the incoming flow it stands for.
    std::map<std::uint64_t, std::uint64_t> by_local_;
    std::map<std::uint64_t, std::uint64_t> by_receive_;
    std::uint64_t flow_counter_ = 2;
    std::atomic<std::uint32_t> inner_state_{JUST_CREATE};
    std::atomic<const std::uint8_t*> far_id_ptr_{nullptr}, far_nonce_ptr_{nullptr}, near_id_ptr_{nullptr},
        near_nonce_ptr_{nullptr};
    std::atomic<const endpoint_record*> endpoint_ptr_{nullptr};
    std::shared_ptr<stack_if_session_st_v1> self_;
};

}  // namespace rtmfplib::stack_if::st
