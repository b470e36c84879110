#pragma once
#include <cstdint>

#include "engine/core/common/ProcessInfo.h"
#include "engine/core/common/System.h"

namespace json {
class Value;
}

namespace core::entrance {

// What the local server tells about its host: processor and memory figures,
// this process, the network interfaces and the storage buckets. The
// processor and process figures are sampled by Refresh at most every
// kMinRefreshInterval, so usage percentages span a measurable time. Engine
// thread only.
class SystemSnapshot {
public:
    static constexpr int64_t kMinRefreshInterval = 500000;  // microseconds

    void Refresh(bool withProcess);
    // The "system" object. params: "needProcessList", "needCurrentProcess"
    // and "needNetworkList" add those parts.
    void Fill(const json::Value& params, int64_t moduleStartTime, bool moduleAutoActive, json::Value& target) const;

private:
    common::System sample_;
    common::ProcessInfo process_;
    int64_t lastRefreshTime_ = 0;  // engine microseconds
};

}  // namespace core::entrance
