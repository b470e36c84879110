#include "apps/demo-service/GatherHandler.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "apps/demo-service/LatestJoiners.h"

namespace demo {

namespace {

bool isPeerId(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The "expect" of a heartbeat that asks for peers; 0 when it does not ask.
size_t askedCount(const DemoRequest& request) {
    if (request.queryValue("query").value_or("0") != "1") return 0;
    try {
        const long count = std::stol(request.queryValue("expect").value_or(""));
        return count > 0 ? std::min(static_cast<size_t>(count), GatherHandler::kMaxAnswered) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

DemoResponse gatherReply(const nlohmann::json& reply) {
    return DemoResponse{200, "application/json; charset=utf-8", reply.dump()};
}

}  // namespace

std::optional<DemoResponse> GatherHandler::handle(const DemoRequest& request) {
    if (request.path != kPath) return std::nullopt;
    const std::string group = request.queryValue("groupId").value_or("");
    const std::string peerId = request.queryValue("peerId").value_or("");
    if (group.empty() || group.size() > kMaxGroupName || !isPeerId(peerId)) {
        return gatherReply({{"result", "failed"}});
    }
    const auto now = std::chrono::steady_clock::now();
    Group& members = groups_[group];
    forgetSilentMembers(members, now, kMemberLifetime);
    const auto known = members.find(peerId);
    const uint64_t joinOrder = known != members.end() ? known->second.joinOrder : ++joins_;
    members[peerId] = Member{now, joinOrder};
    nlohmann::json ids = nlohmann::json::array();
    for (const auto* entry : latestJoinersFirst(members, peerId, askedCount(request))) ids.push_back(entry->first);
    return gatherReply({{"result", "success"}, {"value", ids}});
}

}  // namespace demo
