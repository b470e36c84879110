#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The websocket P2P tracker ("/rvn"): every request registers its sender
// under its group ("ckey") and is answered with the other members of that
// group. A member is known by the address it announces ("outip", else
// "inip") and the last port of its "pid" ("33-<peer id>-<port>-<mapped port>"),
// and is forgotten a minute after its last request. The answer holds at most
// as many members as the caller "expect"s, the latest joiners first: they are
// the ones with room for more peers, so a swarm stays one piece as it grows.
class TrackerHandler : public HttpHandler {
public:
    static constexpr const char* kPath = "/rvn";
    static constexpr std::chrono::seconds kMemberLifetime{60};
    static constexpr size_t kDefaultExpected = 20;

    std::optional<DemoResponse> handle(const DemoRequest& request) override;

private:
    struct Member {
        std::string address;
        uint32_t port = 0;
        std::string innerAddress;
        uint32_t innerPort = 0;
        std::chrono::steady_clock::time_point lastSeen;
        uint64_t joinOrder = 0;
    };
    using Group = std::map<std::string, Member>;  // by peer id

    std::map<std::string, Group> groups_;
    uint64_t joins_ = 0;
};

}  // namespace demo
