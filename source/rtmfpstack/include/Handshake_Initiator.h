#pragma once
#include "Handshake_Responder.h"
#include "chunk_records.h"
#include "endpoint.h"

namespace rtmfplib {

class Session;

namespace task {
struct handshake_out;
}

namespace impl {

// This end's side of the handshakes it starts: finds the session an answer
// belongs to by its tag, moves it on, and spots a second session to a peer
// that already has one.
class Handshake_Initiator {
public:
    explicit Handshake_Initiator(handshake_index& by_tag) : by_tag_(by_tag) {}

    // Indexes the session under its IHello tag and fills the first IHello.
    bool begin(Session& session, task::handshake_out& out);
    // true: out holds the message to send now (IIKeying, or a fresh IHello)
    // for the session given back through answered when asked for.
    bool on_rhello(const chunk::rhello& record, const endpoint& source, task::handshake_out& out,
                   Session** answered = nullptr);
    bool on_redirect(const chunk::redirect& record, task::handshake_out& out, Session** answered = nullptr);
    // true: the session is open and its opening is to be reported.
    bool on_rikeying(Session* session, const chunk::rikeying& record);

private:
    Session* session_for(const std::vector<std::uint8_t>& tag_echo);

    handshake_index& by_tag_;
};

}  // namespace impl
}  // namespace rtmfplib
