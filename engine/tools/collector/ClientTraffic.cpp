#include "engine/tools/collector/ClientTraffic.h"

#include "engine/core/common/Clock.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/Url.h"
#include "engine/tools/collector/ReportClient.h"

namespace tools::collector {

namespace {

int64_t Now() { return core::common::GetTickMicroseconds(); }

// One counter per peer kind: 2 TV, 3 box, 4 mobile, anything else PC.
int64_t& ByPeerKind(int32_t peerKind, int64_t& pc, int64_t& tv, int64_t& box, int64_t& mobile) {
    switch (peerKind) {
        case 2:
            return tv;
        case 3:
            return box;
        case 4:
            return mobile;
        default:
            return pc;
    }
}

// A running average: count of updates, their sum, and the mean.
struct Average {
    uint64_t& times;
    double& total;
    double& average;

    void Add(double value) {
        ++times;
        total += value;
        average = total / static_cast<double>(times);
    }
};

std::string AverageText(double value) { return value < 0 ? std::string("-1") : core::common::DoubleToString(value); }

}  // namespace

ClientTraffic::ClientTraffic() : lastFlushTime(Now()) {
    attach();
    resetNodeStats();
}

void ClientTraffic::attach() {
    playing = true;
    nodesReset = true;
    for (int64_t* count : {&downloadSizeFromCdn,
                           &downloadSizeByRtmfp,
                           &downloadSizeByRtmfpFromPc,
                           &downloadSizeByRtmfpFromTv,
                           &downloadSizeByRtmfpFromBox,
                           &downloadSizeByRtmfpFromMobile,
                           &downloadSizeByWebsocket,
                           &downloadSizeByWebsocketFromPc,
                           &downloadSizeByWebsocketFromTv,
                           &downloadSizeByWebsocketFromBox,
                           &downloadSizeByWebsocketFromMobile,
                           &downloadSizeByLocalCache,
                           &discardedFromCdn,
                           &discardedFromP2P,
                           &uploadSizeByRtmfp,
                           &uploadSizeByWebsocket,
                           &uploadSizeByWebrtc,
                           &checksumSuccessCount,
                           &checksumErrorsByCdn,
                           &checksumErrorsByRtmfp,
                           &checksumErrorsByWebsocket,
                           &checksumErrorsByUnknown,
                           &downloadSizeByWebrtc,
                           &downloadSizeByWebrtcFromPc,
                           &downloadSizeByWebrtcFromTv,
                           &downloadSizeByWebrtcFromBox,
                           &downloadSizeByWebrtcFromMobile}) {
        *count = 0;
    }
}

void ClientTraffic::resetNodeStats() {
    for (double* figure : {&avgRtmfpNodes, &avgRtmfpSessions, &avgWebSocketNodes, &avgWebSocketSessions,
                           &avgWebrtcNodes, &avgWebrtcSessions, &totalRtmfpNodes, &totalRtmfpSessions,
                           &totalWebSocketNodes, &totalWebSocketSessions, &totalWebrtcNodes, &totalWebrtcSessions}) {
        *figure = 0;
    }
    for (uint64_t* times : {&rtmfpNodeTimes, &rtmfpSessionTimes, &webSocketNodeTimes, &webSocketSessionTimes,
                            &webrtcNodeTimes, &webrtcSessionTimes}) {
        *times = 0;
    }
}

void ClientTraffic::MarkUpdated() {
    updated = true;
    updateTime = Now();
}

void ClientTraffic::addReceivedBytes(ReportClient& client, int32_t protocol, int32_t peerKind, int64_t bytes,
                                     bool report) {
    if (bytes < 1) return;
    MarkUpdated();
    switch (protocol) {
        case kCdn:
            downloadSizeFromCdn += bytes;
            break;
        case kRtmfp:
            downloadSizeByRtmfp += bytes;
            ByPeerKind(peerKind, downloadSizeByRtmfpFromPc, downloadSizeByRtmfpFromTv, downloadSizeByRtmfpFromBox,
                       downloadSizeByRtmfpFromMobile) += bytes;
            break;
        case kWebsocket:
            downloadSizeByWebsocket += bytes;
            ByPeerKind(peerKind, downloadSizeByWebsocketFromPc, downloadSizeByWebsocketFromTv,
                       downloadSizeByWebsocketFromBox, downloadSizeByWebsocketFromMobile) += bytes;
            break;
        case kWebrtc:
            downloadSizeByWebrtc += bytes;
            ByPeerKind(peerKind, downloadSizeByWebrtcFromPc, downloadSizeByWebrtcFromTv, downloadSizeByWebrtcFromBox,
                       downloadSizeByWebrtcFromMobile) += bytes;
            break;
        case kLocalCache:
            downloadSizeByLocalCache += bytes;
            break;
        default:
            break;
    }
    if (report) reportIfDue(client, false);
}

void ClientTraffic::addDiscardedBytes(ReportClient& client, int32_t protocol, int64_t bytes, bool report) {
    if (bytes < 1) return;
    MarkUpdated();
    if (protocol == kCdn) discardedFromCdn += bytes;
    if (protocol >= kRtmfp && protocol <= kWebrtc) discardedFromP2P += bytes;
    if (report) reportIfDue(client, false);
}

void ClientTraffic::addUploadBytes(ReportClient& client, int32_t protocol, int32_t, int64_t bytes, bool report) {
    if (bytes < 1) return;
    MarkUpdated();
    if (protocol == kRtmfp) uploadSizeByRtmfp += bytes;
    if (protocol == kWebsocket) uploadSizeByWebsocket += bytes;
    if (protocol == kWebrtc) uploadSizeByWebrtc += bytes;
    if (report) reportIfDue(client, false);
}

void ClientTraffic::addChecksumResult(ReportClient& client, int32_t protocol, int32_t successes, int64_t errors,
                                      bool report) {
    checksumSuccessCount += successes;
    updateTime = Now();
    switch (protocol) {
        case kCdn:
            checksumErrorsByCdn += errors;
            break;
        case kRtmfp:
            checksumErrorsByRtmfp += errors;
            break;
        case kWebsocket:
            checksumErrorsByWebsocket += errors;
            break;
        default:
            checksumErrorsByUnknown += errors;
            break;
    }
    if (report) reportIfDue(client, false);
}

void ClientTraffic::updateSessionCount(ReportClient& client, int32_t protocol, int32_t sessions, bool report) {
    if (nodesReset) {
        resetNodeStats();
        nodesReset = false;
    }
    MarkUpdated();
    const core::supernode::Context& context = client.context();
    const auto& connections = context.GetConnections();
    if (protocol == kRtmfp || protocol == kWebsocket || protocol == kWebrtc) {
        Average sessionAverage = protocol == kRtmfp ? Average{rtmfpSessionTimes, totalRtmfpSessions, avgRtmfpSessions}
                                 : protocol == kWebsocket
                                     ? Average{webSocketSessionTimes, totalWebSocketSessions, avgWebSocketSessions}
                                     : Average{webrtcSessionTimes, totalWebrtcSessions, avgWebrtcSessions};
        Average nodeAverage = protocol == kRtmfp ? Average{rtmfpNodeTimes, totalRtmfpNodes, avgRtmfpNodes}
                              : protocol == kWebsocket
                                  ? Average{webSocketNodeTimes, totalWebSocketNodes, avgWebSocketNodes}
                                  : Average{webrtcNodeTimes, totalWebrtcNodes, avgWebrtcNodes};
        const bool serverConnected = protocol == kRtmfp       ? !connections.p2pRtmfpPeerId.empty()
                                     : protocol == kWebsocket ? connections.trackerServerConnectedTime >= 1
                                                              : connections.webrtcServerConnectedTime >= 1;
        const int32_t nodes = protocol == kRtmfp       ? connections.rtmfpTotalNodeCount
                              : protocol == kWebsocket ? connections.websocketTotalNodeCount
                                                       : connections.webrtcTotalNodeCount;
        sessionAverage.Add(sessions);
        if (!serverConnected) sessionAverage.average = -1;
        nodeAverage.Add(nodes);
    }
    if (report) reportIfDue(client, false);
}

void ClientTraffic::reportIfDue(ReportClient& client, bool force) {
    if (!updated || !client.environment().trafficReport) return;
    const int64_t now = Now();
    // 64-bit: an interval above 2147 s would overflow 32 bits.
    const int64_t interval = static_cast<int64_t>(client.context().GetTuning().statReportInterval) * 1000000;
    if (!force && now < lastFlushTime + interval) return;
    client.sendTraffic(*this);
    lastFlushTime = now;
    attach();
}

void ClientTraffic::buildParams(ReportClient& client, core::supernode::Url& url) const {
    ClientBase::buildParams(client, url);
    url.path = "/ClientTrafficInfo";
    auto& query = url.query;
    const auto number = [](int64_t value) { return std::to_string(value); };
    const core::supernode::Context& context = client.context();
    query["play"] = playing ? "1" : "0";
    query["csize"] = number(downloadSizeFromCdn);
    query["dsize"] = number(downloadSizeByRtmfpFromPc);
    query["tsize"] = number(downloadSizeByRtmfpFromTv);
    query["bsize"] = number(downloadSizeByRtmfpFromBox);
    query["msize"] = number(downloadSizeByRtmfpFromMobile);
    query["dnode"] = AverageText(avgRtmfpSessions);
    query["lnode"] = AverageText(avgRtmfpNodes);
    query["dnode-rvn"] = AverageText(avgWebSocketSessions);
    query["lnode-rvn"] = AverageText(avgWebSocketNodes);
    query["gip"] = trackerServerIp;
    query["gport"] = number(trackerServerPort);
    query["rip"] = rtmfpServerIp;
    query["rport"] = number(rtmfpServerPort);
    query["upnp"] = context.GetTuning().protocolWebsocketDisabled ? "0"
                    : context.GetConnections().upnpMapSuccess     ? "1"
                                                                  : "2";
    query["up-rtmfp"] = number(uploadSizeByRtmfp);
    query["up-rvn"] = number(uploadSizeByWebsocket);
    query["dsize-rvn"] = number(downloadSizeByWebsocketFromPc);
    query["tsize-rvn"] = number(downloadSizeByWebsocketFromTv);
    query["bsize-rvn"] = number(downloadSizeByWebsocketFromBox);
    query["msize-rvn"] = number(downloadSizeByWebsocketFromMobile);
    query["lsize-rvn"] = number(downloadSizeByLocalCache);
    query["chk0"] = number(checksumSuccessCount);
    query["chk1"] = number(checksumErrorsByUnknown);
    query["chk2"] = number(checksumErrorsByCdn);
    query["chk3"] = number(checksumErrorsByRtmfp);
    query["chk4"] = "0";
    query["chk5"] = number(checksumErrorsByWebsocket);
    query["lcsize"] = number(discardedFromCdn);
    query["lpsize"] = number(discardedFromP2P);
}

void ClientTraffic::toJson(json::Value& out) const {
    out["playing"] = playing;
    const std::pair<const char*, int64_t> counts[] = {
        {"downloadSizeFromCdn", downloadSizeFromCdn},
        {"downloadSizeByRtmfp", downloadSizeByRtmfp},
        {"downloadSizeByRtmfpFromPc", downloadSizeByRtmfpFromPc},
        {"downloadSizeByRtmfpFromTv", downloadSizeByRtmfpFromTv},
        {"downloadSizeByRtmfpFromBox", downloadSizeByRtmfpFromBox},
        {"downloadSizeByRtmfpFromMobile", downloadSizeByRtmfpFromMobile},
        {"downloadSizeByWebsocket", downloadSizeByWebsocket},
        {"downloadSizeByWebsocketFromPc", downloadSizeByWebsocketFromPc},
        {"downloadSizeByWebsocketFromTv", downloadSizeByWebsocketFromTv},
        {"downloadSizeByWebsocketFromBox", downloadSizeByWebsocketFromBox},
        {"downloadSizeByWebsocketFromMobile", downloadSizeByWebsocketFromMobile},
        {"discardedFromCdn", discardedFromCdn},
        {"discardedFromP2P", discardedFromP2P},
        {"uploadSizeByRtmfp", uploadSizeByRtmfp},
        {"uploadSizeByWebsocket", uploadSizeByWebsocket},
        {"uploadSizeByWebrtc", uploadSizeByWebrtc},
        {"checksumSuccessCount", checksumSuccessCount},
        {"checksumErrorsByCdn", checksumErrorsByCdn},
        {"checksumErrorsByRtmfp", checksumErrorsByRtmfp},
        {"checksumErrorsByWebsocket", checksumErrorsByWebsocket},
        {"checksumErrorsByUnknown", checksumErrorsByUnknown},
        {"downloadSizeByWebrtc", downloadSizeByWebrtc},
        {"downloadSizeByWebrtcFromPc", downloadSizeByWebrtcFromPc},
        {"downloadSizeByWebrtcFromTv", downloadSizeByWebrtcFromTv},
        {"downloadSizeByWebrtcFromBox", downloadSizeByWebrtcFromBox},
        {"downloadSizeByWebrtcFromMobile", downloadSizeByWebrtcFromMobile},
    };
    for (const auto& [name, value] : counts) out[name] = json::Int64Value(value);
    const std::pair<const char*, double> figures[] = {
        {"avgRtmfpNodes", avgRtmfpNodes},
        {"avgRtmfpSessions", avgRtmfpSessions},
        {"avgWebSocketNodes", avgWebSocketNodes},
        {"avgWebSocketSessions", avgWebSocketSessions},
        {"avgWebrtcNodes", avgWebrtcNodes},
        {"avgWebrtcSessions", avgWebrtcSessions},
        {"totalRtmfpNodes", totalRtmfpNodes},
        {"totalRtmfpSessions", totalRtmfpSessions},
        {"totalWebSocketNodes", totalWebSocketNodes},
        {"totalWebSocketSessions", totalWebSocketSessions},
        {"totalWebrtcNodes", totalWebrtcNodes},
        {"totalWebrtcSessions", totalWebrtcSessions},
    };
    for (const auto& [name, value] : figures) out[name] = value;
    const std::pair<const char*, uint64_t> times[] = {
        {"rtmfpNodeTimes", rtmfpNodeTimes},         {"rtmfpSessionTimes", rtmfpSessionTimes},
        {"webSocketNodeTimes", webSocketNodeTimes}, {"webSocketSessionTimes", webSocketSessionTimes},
        {"webrtcNodeTimes", webrtcNodeTimes},       {"webrtcSessionTimes", webrtcSessionTimes},
    };
    for (const auto& [name, value] : times) out[name] = static_cast<json::UInt>(value);
    out["updated"] = updated;
    out["nodesReset"] = nodesReset;
    out["updateTime"] = json::Int64Value(updateTime);
    out["lastFlushTime"] = json::Int64Value(lastFlushTime);
}

void ClientTraffic::toJsonWithServers(json::Value& out) const {
    toJson(out);
    out["trackerServerIp"] = trackerServerIp;
    out["trackerServerPort"] = trackerServerPort;
    out["rtmfpServerIp"] = rtmfpServerIp;
    out["rtmfpServerPort"] = rtmfpServerPort;
}

}  // namespace tools::collector
