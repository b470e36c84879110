#include "apps/demo-service/TrackerHandler.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/demo-service/DemoService.h"
#include "apps/demo-service/LatestJoiners.h"

namespace demo {

namespace {

// "33-<peer id>-<port>-<mapped port>" split into its parts; false when malformed.
bool splitPid(const std::string& pid, std::string& peerId, uint32_t& port, uint32_t& mappedPort) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t dash = pid.find('-'); dash != std::string::npos; dash = pid.find('-', start)) {
        parts.push_back(pid.substr(start, dash - start));
        start = dash + 1;
    }
    parts.push_back(pid.substr(start));
    if (parts.size() != 4 || parts[1].empty()) return false;
    try {
        port = static_cast<uint32_t>(std::stoul(parts[2]));
        mappedPort = static_cast<uint32_t>(std::stoul(parts[3]));
    } catch (const std::exception&) {
        return false;
    }
    peerId = parts[1];
    return port <= 65535 && mappedPort <= 65535;
}

size_t expectedCount(const DemoRequest& request) {
    const std::string expect = request.queryValue("expect").value_or("");
    try {
        const unsigned long count = std::stoul(expect);
        return count > 0 ? count : TrackerHandler::kDefaultExpected;
    } catch (const std::exception&) {
        return TrackerHandler::kDefaultExpected;
    }
}

}  // namespace

std::optional<DemoResponse> TrackerHandler::handle(const DemoRequest& request) {
    if (request.path != kPath) return std::nullopt;
    const std::string group = request.queryValue("ckey").value_or("");
    std::string peerId;
    uint32_t port = 0;
    uint32_t mappedPort = 0;
    if (group.empty() || !splitPid(request.queryValue("pid").value_or(""), peerId, port, mappedPort)) {
        return DemoService::errorEnvelope(400, "a tracker request needs ckey and pid");
    }
    const std::string inner = request.queryValue("inip").value_or("");
    const std::string outer = request.queryValue("outip").value_or(inner);
    const auto now = std::chrono::steady_clock::now();
    Group& members = groups_[group];
    forgetSilentMembers(members, now, kMemberLifetime);
    const auto known = members.find(peerId);
    const uint64_t joinOrder = known != members.end() ? known->second.joinOrder : ++joins_;
    members[peerId] = Member{outer, mappedPort, inner, port, now, joinOrder};

    nlohmann::json list = nlohmann::json::array();
    for (const auto* entry : latestJoinersFirst(members, peerId, expectedCount(request))) {
        const auto& [id, member] = *entry;
        list.push_back({{"peerid", id},
                        {"protocol", 3},
                        {"weight", 1},
                        {"termid", 2},
                        {"userip", member.address},
                        {"pport", member.port},
                        {"inip", member.innerAddress},
                        {"inport", member.innerPort}});
    }
    const nlohmann::json reply = {{"status", 200}, {"host", outer}, {"peerlist", list}};
    return DemoResponse{200, "application/json; charset=utf-8", reply.dump()};
}

}  // namespace demo
