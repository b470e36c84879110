#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "apps/demo-service/HttpHandler.h"

namespace demo {

// Which P2P protocols the selector offers, and where their servers are.
struct P2pOffer {
    bool websocket = true;
    bool rtmfp = false;
    // The RTMFP rendezvous ("host:port"); a loopback address, as every host
    // the service names.
    std::string rtmfpServer = "127.0.0.1:1935";

    // "websocket", "rtmfp" or both, comma-separated; false for anything else.
    bool setProtocols(const std::string& list);
    // "host:port" with a loopback host; false (and nothing set) otherwise.
    bool setRtmfpServer(const std::string& address);
};

// The engine's P2P selector: answers every "/query" with success, this
// service as the websocket tracker and the RTMFP gather server, the RTMFP
// rendezvous when that protocol is offered, the engine's own peer limit and
// a short tracker heartbeat, so that engines on loopback find each other
// within seconds.
class SelectorHandler : public HttpHandler {
public:
    static constexpr const char* kPath = "/query";
    // An engine at its limit refuses peers that dial in, so a limit smaller
    // than a small swarm lets the first joiners fill up among themselves and
    // split the swarm into groups that never exchange a piece.
    static constexpr int kMaxPeers = 10;

    SelectorHandler(uint16_t servicePort, P2pOffer offer) : servicePort_(servicePort), offer_(std::move(offer)) {}

    std::optional<DemoResponse> handle(const DemoRequest& request) override;

private:
    uint16_t servicePort_;
    P2pOffer offer_;
};

}  // namespace demo
