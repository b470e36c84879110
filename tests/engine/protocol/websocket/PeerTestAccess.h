#pragma once
#include <cstdint>

#include "engine/protocol/websocket/Peer.h"

namespace protocol::websocket {

// The tests' way into a peer's dial history, to arrange a peer the manager
// should drop or dial last.
struct PeerTestAccess {
    explicit PeerTestAccess(Peer& peer) : closedSessions(peer.closedSessions_) {}

    int32_t& closedSessions;
};

}  // namespace protocol::websocket
