#pragma once
#include <cstdint>

#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The engine's P2P selector: answers every "/query" with success, this
// service as the websocket tracker, the engine's own peer limit and a short
// tracker heartbeat, so that engines on loopback find each other within
// seconds. Only the websocket P2P protocol is offered.
class SelectorHandler : public HttpHandler {
public:
    static constexpr const char* kPath = "/query";
    // An engine at its limit refuses peers that dial in, so a limit smaller
    // than a small swarm lets the first joiners fill up among themselves and
    // split the swarm into groups that never exchange a piece.
    static constexpr int kMaxPeers = 10;

    explicit SelectorHandler(uint16_t servicePort) : servicePort_(servicePort) {}

    std::optional<DemoResponse> handle(const DemoRequest& request) override;

private:
    uint16_t servicePort_;
};

}  // namespace demo
