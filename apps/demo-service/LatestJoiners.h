#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace demo {

// Helpers of the peer directories (the trackers of the P2P protocols): a
// group is a map from peer id to a member that has `lastSeen` and
// `joinOrder`.

// The members other than the caller, at most count of them, the latest
// joiners first: they are the ones with room for more peers, so a swarm
// stays one piece as it grows.
template <class Member>
std::vector<const typename std::map<std::string, Member>::value_type*> latestJoinersFirst(
    const std::map<std::string, Member>& group, const std::string& caller, size_t count) {
    std::vector<const typename std::map<std::string, Member>::value_type*> others;
    for (const auto& entry : group) {
        if (entry.first != caller) others.push_back(&entry);
    }
    std::sort(others.begin(), others.end(),
              [](const auto* a, const auto* b) { return a->second.joinOrder > b->second.joinOrder; });
    others.resize(std::min(count, others.size()));
    return others;
}

template <class Member>
void forgetSilentMembers(std::map<std::string, Member>& group, std::chrono::steady_clock::time_point now,
                         std::chrono::steady_clock::duration lifetime) {
    std::erase_if(group, [&](const auto& entry) { return now - entry.second.lastSeen > lifetime; });
}

}  // namespace demo
