#include "engine/tools/collector/ClientTraffic.h"

#include "engine/core/json/Value.h"

namespace tools::collector {

namespace {

bool Known(int32_t protocolType) { return protocolType >= 0 && protocolType < ClientTraffic::kProtocolCount; }

json::Value ArrayOf(const int64_t (&values)[ClientTraffic::kProtocolCount]) {
    json::Value array(json::arrayValue);
    for (int64_t value : values) array.append(static_cast<json::Value::Int64>(value));
    return array;
}

}  // namespace

void ClientTraffic::reportIfDue(ReportClient& client, bool force) {
    if (force) ++forcedReports;
}

void ClientTraffic::addUploadBytes(ReportClient& client, int32_t protocolType, int32_t terminalType,
                                   int64_t bytes, int32_t count) {
    if (!Known(protocolType)) return;
    uploadBytes[protocolType] += bytes;
    uploadCount += count;
}

void ClientTraffic::addReceivedBytes(ReportClient& client, int32_t protocolType, int32_t terminalType,
                                     int64_t bytes, int32_t count) {
    if (!Known(protocolType)) return;
    receivedBytes[protocolType] += bytes;
    receivedCount += count;
}

void ClientTraffic::addDiscardedBytes(ReportClient& client, int32_t protocolType, int64_t bytes) {
    if (Known(protocolType)) discardedBytes[protocolType] += bytes;
}

void ClientTraffic::addChecksumResult(ReportClient& client, int32_t protocolType, bool verified) {
    if (Known(protocolType)) ++(verified ? checksumPassed : checksumFailed)[protocolType];
}

void ClientTraffic::updateSessionCount(ReportClient& client, int32_t protocolType, int32_t sessionCount,
                                       int32_t step) {
    if (Known(protocolType)) sessionCounts[protocolType] = sessionCount;
}

void ClientTraffic::toJson(json::Value& out) const {
    out["uploadBytes"] = ArrayOf(uploadBytes);
    out["receivedBytes"] = ArrayOf(receivedBytes);
    out["discardedBytes"] = ArrayOf(discardedBytes);
    out["checksumPassed"] = ArrayOf(checksumPassed);
    out["checksumFailed"] = ArrayOf(checksumFailed);
}

void ClientTraffic::toJsonWithServers(json::Value& out) const {
    toJson(out);
    out["trackerServer"] = trackerServerIp + ":" + std::to_string(trackerServerPort);
    out["rtmfpServer"] = rtmfpServerIp + ":" + std::to_string(rtmfpServerPort);
}

}  // namespace tools::collector
