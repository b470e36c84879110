#pragma once
#include <cstdint>

#include "if_sess_visitor.h"
#include "rtmfp_message.h"
#include "stack_if_tasks.h"

// The RTMFP stack as its users see it: the stack object they create, poll
// and destroy, the sessions on which they connect and write, and the events
// through which a session tells what happened. Every event is delivered from
// inside poll, on the polling thread.
namespace rtmfplib {

class stack_interface_session;

class rtmfpstack_events {
public:
    virtual ~rtmfpstack_events() = default;

    // On a server session: a peer opened a session to this end through it.
    // true keeps the new (open) session; false releases it.
    virtual bool on_incoming(const stack_if::endpoint_record* /*endpoint*/, const std::uint8_t* /*far_id*/,
                             stack_interface_session* /*session*/) {
        return false;
    }
    // The connection attempt ended: 0 open, otherwise the failure's code.
    virtual void on_connected(std::uint32_t /*code*/) {}
    // An open session was closed by the far end or by the stack.
    virtual void on_closed(std::uint32_t /*code*/) {}
    // A flow this end writes on closed, once per flow: code 0 right after
    // close_flow, else the exception code the far end refused it with.
    virtual void on_flow_closed(std::uint32_t /*code*/, std::uint64_t /*flow_id*/) {}
    virtual void on_flow_opened(std::uint64_t /*flow_id*/, std::int32_t* /*kind*/) {}
    // The handler owns the message and releases it.
    virtual void on_message(std::uint64_t /*flow_id*/, Message* message, std::uint32_t /*code*/) { message->release(); }
    virtual void on_written(std::uint64_t /*flow_id*/, std::uint32_t /*code*/) {}
};

// Results of the session operations.
enum session_result : std::uint32_t {
    RESULT_OK = 0,
    RESULT_WRONG_STATE = 1,
    RESULT_NO_TASK = 12,
    RESULT_SERVER_NOT_OPEN = 14,
};

class stack_interface_session : public virtual rtmfp_object {
public:
    enum state : std::uint32_t { JUST_CREATE = 0, READY = 1, CONNECTING = 2, OPEN = 3, CLOSED = 4 };

    // Closes the session if it is connecting or open and gives it up; the
    // caller must not use it afterwards.
    virtual void release() = 0;
    virtual std::uint32_t set_event_handler(rtmfpstack_events* handler) = 0;
    virtual std::uint32_t connect(const char* url) = 0;
    virtual std::uint32_t connect_peer(stack_interface_session* server, const std::uint8_t* far_peer_id) = 0;
    virtual void close() = 0;
    virtual std::uint64_t new_flow_id() = 0;
    // Queues the message on the flow; with a kind, as the first message of
    // a new flow. 0 hands the message to the stack.
    virtual std::uint32_t write_message(std::uint64_t flow_id, Message* message, const std::uint32_t* kind) = 0;
    // Kind 0: a following message; 1 to 62 are combined with 64 on a server
    // session and with 128 on a peer session.
    virtual std::uint32_t write_message(std::uint64_t flow_id, Message* message, std::uint32_t kind) = 0;
    virtual void close_flow(std::uint64_t flow_id) = 0;
    virtual bool is_open() const = 0;
    virtual std::uint32_t id() const = 0;
    virtual std::uint32_t inner_state() const = 0;
    // 32 bytes each; null until known.
    virtual const std::uint8_t* far_id() const = 0;
    virtual const std::uint8_t* far_nonce() const = 0;
    virtual const std::uint8_t* near_id() const = 0;
    virtual const std::uint8_t* near_nonce() const = 0;
    virtual const stack_if::endpoint_record* endpoint() const = 0;
};

class rtmfpstack {
public:
    using Message = rtmfplib::Message;
    using Session = stack_interface_session;

    // Frees the notifications still queued, ends the core's sessions and
    // deletes the core.
    virtual ~rtmfpstack() = default;

    virtual stack_interface_session* create_session() = 0;
    virtual Message* create_message() = 0;
    // Polls until a pass sets an error; sleeps a little between idle passes.
    virtual std::uint64_t run(std::uint32_t* error) = 0;
    // One pass without blocking; error 4 when stopped, 14 when a stage
    // failure escaped, else the I/O service's system error.
    virtual std::uint32_t poll(std::uint32_t* error) = 0;
    virtual void stop() = 0;
    virtual void restart() = 0;
    virtual bool is_stopped() const = 0;
    virtual std::uint32_t process_tasks(std::uint32_t* error) = 0;
    // A session the far end opened (odd id).
    virtual stack_interface_session* create_session(std::uint32_t session_id) = 0;
};

// Version, generation and mode are in-out: they come back as used. Null when
// no implementation fits.
rtmfpstack* create_rtmfpstack(std::uint32_t* version, std::uint32_t* generation, std::uint32_t* mode);
void destroy_rtmfpstack(rtmfpstack* stack);

}  // namespace rtmfplib
