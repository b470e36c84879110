#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The RTMFP peers' gather server ("/heartBeat"): every heartbeat registers
// its sender ("peerId", 64 lower-case hexadecimal digits) under its group
// ("groupId"); one that asks for peers ("query" 1) is answered with at most
// "expect" other members of the group, the latest joiners first, as
// {"result": "success", "value": [peer ids]}. A heartbeat without a usable
// group or id is answered {"result": "failed"}. A member is forgotten a while
// after its last heartbeat: the engine beats every 30 s, every 60 s when its
// peer set is full.
class GatherHandler : public HttpHandler {
public:
    static constexpr const char* kPath = "/heartBeat";
    static constexpr std::chrono::seconds kMemberLifetime{150};
    static constexpr size_t kMaxAnswered = 50;
    static constexpr size_t kMaxGroupName = 256;

    std::optional<DemoResponse> handle(const DemoRequest& request) override;

private:
    struct Member {
        std::chrono::steady_clock::time_point lastSeen;
        uint64_t joinOrder = 0;
    };
    using Group = std::map<std::string, Member>;  // by peer id

    std::map<std::string, Group> groups_;
    uint64_t joins_ = 0;
};

}  // namespace demo
