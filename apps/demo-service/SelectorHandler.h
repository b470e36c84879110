#pragma once
#include <cstdint>

#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The engine's P2P selector: answers every "/query" with success, this
// service as the websocket tracker, a small swarm size and a short tracker
// heartbeat, so that engines on loopback find each other within seconds.
// Only the websocket P2P protocol is offered.
class SelectorHandler : public HttpHandler {
public:
    static constexpr const char* kPath = "/query";

    explicit SelectorHandler(uint16_t servicePort) : servicePort_(servicePort) {}

    std::optional<DemoResponse> handle(const DemoRequest& request) override;

private:
    uint16_t servicePort_;
};

}  // namespace demo
