#pragma once
#include <cstdint>

#include "engine/logic/base/Peer.h"

namespace logic::base {

// The tests' way into a peer's identity and totals: a fake swarm numbers
// its peers itself so that pieces can name the peer they came from, and a
// test arranges the answers a peer has given so far.
struct PeerTestAccess {
    explicit PeerTestAccess(Peer& peer)
        : serialNumber(peer.serialNumber_), totalReceiveResponses(peer.totalReceiveResponses_) {}

    int64_t& serialNumber;
    int64_t& totalReceiveResponses;
};

}  // namespace logic::base
