#pragma once
#include <cstdint>
#include <string>

namespace json {
class Value;
}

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
    void addReceivedBytes(ReportClient& client, int32_t protocolType, int32_t terminalType, int64_t bytes,
                          int32_t count);
    // Bytes of pieces that arrived a second time.
    void addDiscardedBytes(ReportClient& client, int32_t protocolType, int64_t bytes);
    void addChecksumResult(ReportClient& client, int32_t protocolType, bool verified);
    void updateSessionCount(ReportClient& client, int32_t protocolType, int32_t sessionCount, int32_t step);
    void toJson(json::Value& out) const;
    // toJson plus the tracker and RTMFP server addresses.
    void toJsonWithServers(json::Value& out) const;

    int64_t uploadBytes[kProtocolCount] = {};  // by protocol type
    int64_t uploadCount = 0;
    int64_t receivedBytes[kProtocolCount] = {};
    int64_t receivedCount = 0;
    int64_t discardedBytes[kProtocolCount] = {};
    int64_t checksumPassed[kProtocolCount] = {};
    int64_t checksumFailed[kProtocolCount] = {};
    int32_t sessionCounts[kProtocolCount] = {};
    int32_t forcedReports = 0;
    std::string trackerServerIp;  // dotted IPv4 text
    uint16_t trackerServerPort = 0;
    std::string rtmfpServerIp;
    uint16_t rtmfpServerPort = 0;
};

}  // namespace tools::collector
