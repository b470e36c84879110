#pragma once
#include <cstdint>

#include "chunk_tasks.h"
#include "flow_tasks.h"
#include "hosting_tasks.h"
#include "packet_tasks.h"
#include "rtmfp_handlers_core.h"
#include "stack_if_queues.h"

// The stages of the flows: acknowledgements and exception reports for the
// send flows, user data for the receive flows, the packing of data and
// acknowledgements into packets, the flows' timers, and what the flows
// report to the interface.
namespace rtmfplib {
class SendFlow;
class SendFlows;
class RecvFlow;
class RecvFlows;
class byte_writer;
}  // namespace rtmfplib

namespace rtmfplib::impl {

class packet_session;
class hosting_session;

// The session behind a task's reference; null when it is no core session.
Session* session_of(packet_session* s);
Session* session_of(hosting_session* s);

class Flow_SendHandler : public handler_t::handler_core {
public:
    Flow_SendHandler();

    handler_t::in_queue<task::flowctrl> ctrl_in;
    handler_t::queue_adapter<task::delay_hosting> linger_out;
    handler_t::queue_adapter<task::flow_out> flow_out;
    handler_t::queue_adapter<task::flow_outret> outret_out;

private:
    handler_t::handled apply(task::flowctrl& t);
};

class Flow_RecvHandler : public handler_t::handler_core {
public:
    Flow_RecvHandler();

    handler_t::in_queue<task::workdata_in> packet_in;
    handler_t::queue_adapter<task::delay_hosting> timeout_out;
    handler_t::queue_adapter<task::delay_hosting> linger_out;
    handler_t::queue_adapter<task::workdata_in> rest_out;
    handler_t::queue_adapter<task::flowctrl_out> ack_out;
    handler_t::queue_adapter<task::flow_outret> outret_out;

private:
    handler_t::handled receive(task::workdata_in& packet);
    // After the flow's chunks of this packet; true when it sent an
    // acknowledgement at once.
    bool finish(const counted_ref<Session>& session, RecvFlow& flow, bool was_lingering);
    void delay_ack(const counted_ref<Session>& session, RecvFlows& set);
};

class SendFlow_Merge_Handler : public handler_t::handler_core {
public:
    SendFlow_Merge_Handler();

    handler_t::in_queue<task::flow_out> flow_in;
    handler_t::queue_adapter<task::delay_hosting> timeout_out;
    handler_t::queue_adapter<task::workdata_out> packet_out;
    handler_t::queue_adapter<task::workdata_out> ack_merge_out;

    // What filling one packet found.
    struct fill_result {
        std::uint32_t room = 0;
        bool nothing_more = false;
    };

private:
    handler_t::handled send(task::flow_out& t);
    void wake_when_paced(const counted_ref<Session>& session, SendFlows& set);
    // 0: out of credit, stop the pass.
    int send_flow(const counted_ref<Session>& session, SendFlow& flow, std::int64_t& credit);
    void fill(task::workdata_out& packet, const counted_ref<Session>& session, SendFlow& flow, fill_result& result);
};

class RecvFlow_Merge_Handler : public handler_t::handler_core {
public:
    RecvFlow_Merge_Handler();

    handler_t::in_queue<task::workdata_out> data_in;
    handler_t::in_queue<task::flowctrl_out> ctrl_in;
    handler_t::queue_adapter<task::workdata_out> packet_out;

    // Appends the prepared acknowledgements of the session's receive flows
    // while they fit; returns how many it wrote.
    static std::uint32_t merge_acks(RecvFlows& set, byte_writer& writer, bool packet_has_chunks);

private:
    handler_t::handled ride(task::workdata_out& packet);
    handler_t::handled acknowledge(task::flowctrl_out& t);
};

class Flow_Linger_Manage_Handler : public handler_t::handler_core {
public:
    Flow_Linger_Manage_Handler();

    handler_t::in_queue<task::delay_hosting> due_in;
    handler_t::queue_adapter<task::delay_hosting> again_out;

private:
    handler_t::handled expire(task::delay_hosting& t);
};

class Flows_Timeout_Manage_Handler : public handler_t::handler_core {
public:
    Flows_Timeout_Manage_Handler();

    handler_t::in_queue<task::delay_hosting> due_in;
    handler_t::queue_adapter<task::delay_hosting> again_out;
    handler_t::queue_adapter<task::flow_out> flow_out;
    handler_t::queue_adapter<task::flowctrl_out> ack_out;

private:
    handler_t::handled expire(task::delay_hosting& t);
    handler_t::handled retransmit(task::delay_hosting& t, Session& s, SendFlows& set);
    handler_t::handled acknowledge_late(task::delay_hosting& t, Session& s, RecvFlows& set);
};

class RecvFlowNotify_Handler : public handler_t::handler_core {
public:
    explicit RecvFlowNotify_Handler(Interface_Msg_Alloc*& messages);

    handler_t::in_queue<task::flow_outret> ready_in;
    handler_t::queue_adapter<stack_if::stacknotify_firstreadmsg> firstread_out;
    handler_t::queue_adapter<stack_if::stacknotify_readmsg> read_out;

private:
    handler_t::handled deliver(task::flow_outret& t);

    Interface_Msg_Alloc*& messages_;
};

class SendFlowNotify_Handler : public handler_t::handler_core {
public:
    SendFlowNotify_Handler();

    handler_t::in_queue<task::flow_outret> ready_in;
    handler_t::queue_adapter<stack_if::stacknotify_writemsg> written_out;
    handler_t::queue_adapter<stack_if::stacknotify_flowexc> closed_out;

private:
    handler_t::handled report(task::flow_outret& t);
};

}  // namespace rtmfplib::impl
