#pragma once
#include <variant>

#include "chunk_records.h"
#include "endpoint.h"
#include "packet_session.h"
#include "rtmfp_ref.h"

// The tasks that carry one chunk between the packet path and the session,
// handshake and flow-control stages, in either direction.
namespace rtmfplib {
class Arena;
}

namespace rtmfplib::task {

namespace session_chunk {
struct ping {
    chunk::bytes message;
};
struct ping_reply {
    chunk::bytes message;
};
struct close_request {};
struct close_ack {};
}  // namespace session_chunk

// A session control chunk received for a session, or to send on it.
struct session {
    counted_ref<impl::packet_session> owner;
    std::variant<session_chunk::ping, session_chunk::ping_reply, session_chunk::close_request, session_chunk::close_ack>
        chunk;

    void reset() { *this = session{}; }
};

// A chunk that asks this end to answer a handshake.
struct handshake_resp {
    endpoint peer;
    counted_ref<Arena> arena;
    std::variant<chunk::ihello, chunk::forwarded_ihello, chunk::iikeying> chunk;

    void reset() { *this = handshake_resp{}; }
};

// RHello Cookie Change: no record; the initiator takes no action on it.
struct cookie_change {};

// A chunk that answers a handshake this end started.
struct handshake_init {
    endpoint peer;
    counted_ref<Arena> arena;
    counted_ref<impl::packet_session> owner;
    std::variant<chunk::rhello, chunk::redirect, chunk::rikeying, cookie_change> chunk;

    void reset() { *this = handshake_init{}; }
};

// An acknowledgement or flow exception for the send flows of a session.
struct flowctrl {
    counted_ref<impl::packet_session> owner;
    std::variant<chunk::ack, chunk::flow_exception> chunk;

    void reset() { *this = flowctrl{}; }
};

// A handshake chunk to send for a session, sealed with the default key.
struct handshake_out {
    counted_ref<impl::packet_session> owner;
    std::variant<chunk::ihello, chunk::iikeying, chunk::rikeying> chunk;

    void reset() { *this = handshake_out{}; }
};

// A handshake chunk to send with no session behind it.
struct handshake_nosess_out {
    endpoint peer;
    counted_ref<Arena> arena;
    std::variant<chunk::forwarded_ihello, chunk::rhello, chunk::redirect> chunk;

    void reset() { *this = handshake_nosess_out{}; }
};

}  // namespace rtmfplib::task
