#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "if_sess_visitor.h"
#include "rtmfp_message.h"

// The items the interface side and the protocol core exchange: tasks from the
// interface's sessions to the core, notifications from the core back.
namespace rtmfplib::stack_if {

class stack_async_op_task {
public:
    // Kinds below are tasks, kinds above are notifications.
    static constexpr std::uint32_t NOTIFY_BEGIN = 100;

    virtual ~stack_async_op_task() = default;
    virtual std::uint32_t optype() const = 0;
};

enum optype_code : std::uint32_t {
    OP_CONN = 1,
    OP_CONNPEER = 2,
    OP_CLOSESESS = 3,
    OP_WRITEMSG = 5,
    OP_FIRSTWRITEMSG = 6,
    OP_DROPMSG = 7,
    OP_CLOSEFLOW = 8,
    OP_BINDPEER = 9,
    NOTIFY_SESSCONN = 101,
    NOTIFY_SESSCLOSE = 102,
    NOTIFY_WRITEMSG = 103,
    NOTIFY_READMSG = 104,
    NOTIFY_FIRSTREADMSG = 105,
    NOTIFY_FLOWEXC = 106,
};

// All ones: a flow that answers no flow of the other direction.
constexpr std::uint64_t no_associated_flow = ~std::uint64_t{0};

// The visitor an item carries. Filling it from a source visitor keeps the one
// it holds (taking over the source's session), drops it when there is no
// source, and stores a clone when it held none.
class visitor_slot {
public:
    visitor_slot() = default;
    visitor_slot(const visitor_slot&) = delete;
    visitor_slot& operator=(const visitor_slot&) = delete;
    ~visitor_slot();

    Interface_Sess_Visitor* visitor = nullptr;
    void fill_visitor(const Interface_Sess_Visitor* source);

protected:
    // An item whose visitor lives inside it starts with that one in the slot.
    void use_embedded(Interface_Sess_Visitor& embedded) {
        visitor = &embedded;
        embedded_ = &embedded;
    }

private:
    Interface_Sess_Visitor* embedded_ = nullptr;
};

template <std::uint32_t Code>
class typed_task : public stack_async_op_task {
public:
    static constexpr std::uint32_t code = Code;
    std::uint32_t optype() const override { return Code; }
};

// A task or notification whose visitor lives inside it.
class with_embedded_visitor : public visitor_slot {
public:
    with_embedded_visitor() { use_embedded(embedded_visitor_); }

private:
    stack_if_prototype::stack_inf_object_impl embedded_visitor_;
};

class stacktask_conn : public typed_task<OP_CONN>, public with_embedded_visitor {
public:
    std::uint32_t session_id = 0;
    std::string url;
};

class stacktask_connpeer : public typed_task<OP_CONNPEER>, public with_embedded_visitor {
public:
    std::uint32_t session_id = 0;
    std::string far_peer_id;  // 32 bytes
    std::uint32_t server_session_id = 0;
};

class stacktask_closesess : public typed_task<OP_CLOSESESS> {
public:
    std::uint32_t session_id = 0;
    // 0: close gracefully; 1: abort.
    std::uint32_t abort = 0;
};

class stacktask_bindpeer : public typed_task<OP_BINDPEER>, public visitor_slot {
public:
    std::uint32_t session_id = 0;
};

template <std::uint32_t Code>
class stacktask_flowbase : public typed_task<Code> {
public:
    std::uint32_t session_id = 0;
    std::uint64_t flow_id = 0;
};

class stacktask_writemsg : public stacktask_flowbase<OP_WRITEMSG> {
public:
    ~stacktask_writemsg() override {
        if (message) message->release();
    }
    // Owned by the task.
    Message* message = nullptr;
};

// The first message of a new flow.
class stacktask_firstwritemsg : public stacktask_writemsg {
public:
    static constexpr std::uint32_t code = OP_FIRSTWRITEMSG;
    std::uint32_t optype() const override { return OP_FIRSTWRITEMSG; }

    // The flow signature kind of the new flow.
    std::uint32_t kind = 0;
    std::uint64_t associated_flow_id = no_associated_flow;
};

class stacktask_dropmsg : public stacktask_flowbase<OP_DROPMSG> {};

class stacktask_closeflow : public stacktask_flowbase<OP_CLOSEFLOW> {
public:
    std::uint64_t associated_flow_id = no_associated_flow;
};

// The first two fields of every notification: the result code and the
// visitor of the interface session it is about.
class stacknotify_sessbasic : public stack_async_op_task, public visitor_slot {
public:
    std::uint32_t errcode = 0;
};

template <std::uint32_t Code>
class typed_notify : public stacknotify_sessbasic {
public:
    static constexpr std::uint32_t code = Code;
    std::uint32_t optype() const override { return Code; }
};

// The address record of a session, copied whole by the interface.
struct endpoint_record {
    std::uint32_t field0 = 0;
    std::uint32_t zero = 0;
    std::uint8_t address[16] = {};
    std::uint16_t port = 0;
    std::uint8_t ipv6 = 0;
};

class stacknotify_sessconn : public typed_notify<NOTIFY_SESSCONN> {
public:
    stacknotify_sessconn() { use_embedded(embedded_visitor_); }

    endpoint_record endpoint;
    // Even: a session this end opened; odd: one the far end opened.
    std::uint32_t session_id = 0;
    std::string near_peer_id;
    std::string near_nonce;
    std::string far_peer_id;
    std::string far_nonce;

private:
    stack_if_prototype::stack_inf_object_impl embedded_visitor_;
};

// errcode is the close reason (0 when the far end asked to close).
class stacknotify_sessclose : public typed_notify<NOTIFY_SESSCLOSE> {
public:
    stacknotify_sessclose() { use_embedded(embedded_visitor_); }

private:
    stack_if_prototype::stack_inf_object_impl embedded_visitor_;
};

// errcode is the result for the message.
class stacknotify_writemsg : public typed_notify<NOTIFY_WRITEMSG> {
public:
    std::uint32_t message_id = 0;
    std::uint64_t flow_id = 0;
};

class stacknotify_readmsg : public typed_notify<NOTIFY_READMSG> {
public:
    ~stacknotify_readmsg() override {
        if (message) message->release();
    }
    // Owned by the notification until taken.
    Message* message = nullptr;
    // The core's id of the incoming flow.
    std::uint64_t flow_id = 0;

    Message* take_message() { return std::exchange(message, nullptr); }
};

// The first message of an incoming flow.
class stacknotify_firstreadmsg : public stacknotify_readmsg {
public:
    static constexpr std::uint32_t code = NOTIFY_FIRSTREADMSG;
    std::uint32_t optype() const override { return NOTIFY_FIRSTREADMSG; }

    // The flow's signature kind; 9999 when it had none.
    std::int32_t kind = 9999;
    std::uint64_t associated_flow_id = no_associated_flow;
};

// errcode is the flow's exception code.
class stacknotify_flowexc : public typed_notify<NOTIFY_FLOWEXC> {
public:
    std::uint64_t flow_id = 0;
};

}  // namespace rtmfplib::stack_if
