#pragma once
#include <cstdint>

namespace tools::collector {

class ReportClient;

// A channel's traffic counters for the collector's traffic reports.
// Engine thread only.
class ClientTraffic {
public:
    static constexpr int kProtocolCount = 6;

    // Sends a traffic report when one is due, or at once with force.
    void reportIfDue(ReportClient& client, bool force);
    void addUploadBytes(ReportClient& client, int32_t protocolType, int32_t terminalType, int64_t bytes,
                        int32_t count);

    int64_t uploadBytes[kProtocolCount] = {};  // by protocol type
    int64_t uploadCount = 0;
    int32_t forcedReports = 0;
};

}  // namespace tools::collector
