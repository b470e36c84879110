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
        case 2: return tv;
        case 3: return box;
        case 4: return mobile;
        default: return pc;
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

ClientTraffic::ClientTraffic() {
    figures_.lastFlushTime = Now();
    attach();
    resetNodeStats();
}

void ClientTraffic::attach() {
    figures_.playing = true;
    figures_.nodesReset = true;
    for (int64_t* count : {&figures_.downloadSizeFromCdn,
                           &figures_.downloadSizeByRtmfp,
                           &figures_.downloadSizeByRtmfpFromPc,
                           &figures_.downloadSizeByRtmfpFromTv,
                           &figures_.downloadSizeByRtmfpFromBox,
                           &figures_.downloadSizeByRtmfpFromMobile,
                           &figures_.downloadSizeByWebsocket,
                           &figures_.downloadSizeByWebsocketFromPc,
                           &figures_.downloadSizeByWebsocketFromTv,
                           &figures_.downloadSizeByWebsocketFromBox,
                           &figures_.downloadSizeByWebsocketFromMobile,
                           &figures_.downloadSizeByLocalCache,
                           &figures_.discardedFromCdn,
                           &figures_.discardedFromP2P,
                           &figures_.uploadSizeByRtmfp,
                           &figures_.uploadSizeByWebsocket,
                           &figures_.uploadSizeByWebrtc,
                           &figures_.checksumSuccessCount,
                           &figures_.checksumErrorsByCdn,
                           &figures_.checksumErrorsByRtmfp,
                           &figures_.checksumErrorsByWebsocket,
                           &figures_.checksumErrorsByUnknown,
                           &figures_.downloadSizeByWebrtc,
                           &figures_.downloadSizeByWebrtcFromPc,
                           &figures_.downloadSizeByWebrtcFromTv,
                           &figures_.downloadSizeByWebrtcFromBox,
                           &figures_.downloadSizeByWebrtcFromMobile}) {
        *count = 0;
    }
}

void ClientTraffic::resetNodeStats() {
    for (double* figure :
         {&figures_.avgRtmfpNodes, &figures_.avgRtmfpSessions, &figures_.avgWebSocketNodes,
          &figures_.avgWebSocketSessions, &figures_.avgWebrtcNodes, &figures_.avgWebrtcSessions,
          &figures_.totalRtmfpNodes, &figures_.totalRtmfpSessions, &figures_.totalWebSocketNodes,
          &figures_.totalWebSocketSessions, &figures_.totalWebrtcNodes, &figures_.totalWebrtcSessions}) {
        *figure = 0;
    }
    for (uint64_t* times : {&figures_.rtmfpNodeTimes, &figures_.rtmfpSessionTimes, &figures_.webSocketNodeTimes,
                            &figures_.webSocketSessionTimes, &figures_.webrtcNodeTimes, &figures_.webrtcSessionTimes}) {
        *times = 0;
    }
}

void ClientTraffic::setTrackerServer(const std::string& ip, int32_t port) {
    figures_.trackerServerIp = ip;
    figures_.trackerServerPort = port;
}

void ClientTraffic::setRtmfpServer(const std::string& ip, int32_t port) {
    figures_.rtmfpServerIp = ip;
    figures_.rtmfpServerPort = port;
}

void ClientTraffic::MarkUpdated() {
    figures_.updated = true;
    figures_.updateTime = Now();
}

void ClientTraffic::addReceivedBytes(ReportClient& client, int32_t protocol, int32_t peerKind, int64_t bytes,
                                     bool report) {
    if (bytes < 1) return;
    MarkUpdated();
    switch (protocol) {
        case kCdn: figures_.downloadSizeFromCdn += bytes; break;
        case kRtmfp:
            figures_.downloadSizeByRtmfp += bytes;
            ByPeerKind(peerKind, figures_.downloadSizeByRtmfpFromPc, figures_.downloadSizeByRtmfpFromTv,
                       figures_.downloadSizeByRtmfpFromBox, figures_.downloadSizeByRtmfpFromMobile) += bytes;
            break;
        case kWebsocket:
            figures_.downloadSizeByWebsocket += bytes;
            ByPeerKind(peerKind, figures_.downloadSizeByWebsocketFromPc, figures_.downloadSizeByWebsocketFromTv,
                       figures_.downloadSizeByWebsocketFromBox, figures_.downloadSizeByWebsocketFromMobile) += bytes;
            break;
        case kWebrtc:
            figures_.downloadSizeByWebrtc += bytes;
            ByPeerKind(peerKind, figures_.downloadSizeByWebrtcFromPc, figures_.downloadSizeByWebrtcFromTv,
                       figures_.downloadSizeByWebrtcFromBox, figures_.downloadSizeByWebrtcFromMobile) += bytes;
            break;
        case kLocalCache: figures_.downloadSizeByLocalCache += bytes; break;
        default: break;
    }
    if (report) reportIfDue(client, false);
}

void ClientTraffic::addDiscardedBytes(ReportClient& client, int32_t protocol, int64_t bytes, bool report) {
    if (bytes < 1) return;
    MarkUpdated();
    if (protocol == kCdn) figures_.discardedFromCdn += bytes;
    if (protocol >= kRtmfp && protocol <= kWebrtc) figures_.discardedFromP2P += bytes;
    if (report) reportIfDue(client, false);
}

void ClientTraffic::addUploadBytes(ReportClient& client, int32_t protocol, int32_t, int64_t bytes, bool report) {
    if (bytes < 1) return;
    MarkUpdated();
    if (protocol == kRtmfp) figures_.uploadSizeByRtmfp += bytes;
    if (protocol == kWebsocket) figures_.uploadSizeByWebsocket += bytes;
    if (protocol == kWebrtc) figures_.uploadSizeByWebrtc += bytes;
    if (report) reportIfDue(client, false);
}

void ClientTraffic::addChecksumResult(ReportClient& client, int32_t protocol, int32_t successes, int64_t errors,
                                      bool report) {
    figures_.checksumSuccessCount += successes;
    figures_.updateTime = Now();
    switch (protocol) {
        case kCdn: figures_.checksumErrorsByCdn += errors; break;
        case kRtmfp: figures_.checksumErrorsByRtmfp += errors; break;
        case kWebsocket: figures_.checksumErrorsByWebsocket += errors; break;
        default: figures_.checksumErrorsByUnknown += errors; break;
    }
    if (report) reportIfDue(client, false);
}

void ClientTraffic::updateSessionCount(ReportClient& client, int32_t protocol, int32_t sessions, bool report) {
    if (figures_.nodesReset) {
        resetNodeStats();
        figures_.nodesReset = false;
    }
    MarkUpdated();
    const core::supernode::Context& context = client.context();
    const auto& connections = context.GetConnections();
    if (protocol == kRtmfp || protocol == kWebsocket || protocol == kWebrtc) {
        Average sessionAverage =
            protocol == kRtmfp
                ? Average{figures_.rtmfpSessionTimes, figures_.totalRtmfpSessions, figures_.avgRtmfpSessions}
            : protocol == kWebsocket
                ? Average{figures_.webSocketSessionTimes, figures_.totalWebSocketSessions,
                          figures_.avgWebSocketSessions}
                : Average{figures_.webrtcSessionTimes, figures_.totalWebrtcSessions, figures_.avgWebrtcSessions};
        Average nodeAverage =
            protocol == kRtmfp ? Average{figures_.rtmfpNodeTimes, figures_.totalRtmfpNodes, figures_.avgRtmfpNodes}
            : protocol == kWebsocket
                ? Average{figures_.webSocketNodeTimes, figures_.totalWebSocketNodes, figures_.avgWebSocketNodes}
                : Average{figures_.webrtcNodeTimes, figures_.totalWebrtcNodes, figures_.avgWebrtcNodes};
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
    if (!figures_.updated || !client.environment().GetSettings().trafficReport) return;
    const int64_t now = Now();
    // 64-bit: an interval above 2147 s would overflow 32 bits.
    const int64_t interval = static_cast<int64_t>(client.context().GetTuning().statReportInterval) * 1000000;
    if (!force && now < figures_.lastFlushTime + interval) return;
    client.sendTraffic(*this);
    figures_.lastFlushTime = now;
    attach();
}

void ClientTraffic::buildParams(ReportClient& client, core::supernode::Url& url) const {
    ClientBase::buildParams(client, url);
    url.path = "/ClientTrafficInfo";
    auto& query = url.query;
    const auto number = [](int64_t value) { return std::to_string(value); };
    const core::supernode::Context& context = client.context();
    query["play"] = figures_.playing ? "1" : "0";
    query["csize"] = number(figures_.downloadSizeFromCdn);
    query["dsize"] = number(figures_.downloadSizeByRtmfpFromPc);
    query["tsize"] = number(figures_.downloadSizeByRtmfpFromTv);
    query["bsize"] = number(figures_.downloadSizeByRtmfpFromBox);
    query["msize"] = number(figures_.downloadSizeByRtmfpFromMobile);
    query["dnode"] = AverageText(figures_.avgRtmfpSessions);
    query["lnode"] = AverageText(figures_.avgRtmfpNodes);
    query["dnode-rvn"] = AverageText(figures_.avgWebSocketSessions);
    query["lnode-rvn"] = AverageText(figures_.avgWebSocketNodes);
    query["gip"] = figures_.trackerServerIp;
    query["gport"] = number(figures_.trackerServerPort);
    query["rip"] = figures_.rtmfpServerIp;
    query["rport"] = number(figures_.rtmfpServerPort);
    query["upnp"] = context.GetTuning().protocolWebsocketDisabled ? "0"
                    : context.GetConnections().upnpMapSuccess     ? "1"
                                                                  : "2";
    query["up-rtmfp"] = number(figures_.uploadSizeByRtmfp);
    query["up-rvn"] = number(figures_.uploadSizeByWebsocket);
    query["dsize-rvn"] = number(figures_.downloadSizeByWebsocketFromPc);
    query["tsize-rvn"] = number(figures_.downloadSizeByWebsocketFromTv);
    query["bsize-rvn"] = number(figures_.downloadSizeByWebsocketFromBox);
    query["msize-rvn"] = number(figures_.downloadSizeByWebsocketFromMobile);
    query["lsize-rvn"] = number(figures_.downloadSizeByLocalCache);
    query["chk0"] = number(figures_.checksumSuccessCount);
    query["chk1"] = number(figures_.checksumErrorsByUnknown);
    query["chk2"] = number(figures_.checksumErrorsByCdn);
    query["chk3"] = number(figures_.checksumErrorsByRtmfp);
    query["chk4"] = "0";
    query["chk5"] = number(figures_.checksumErrorsByWebsocket);
    query["lcsize"] = number(figures_.discardedFromCdn);
    query["lpsize"] = number(figures_.discardedFromP2P);
}

void ClientTraffic::toJson(json::Value& out) const {
    out["playing"] = figures_.playing;
    const std::pair<const char*, int64_t> counts[] = {
        {"downloadSizeFromCdn", figures_.downloadSizeFromCdn},
        {"downloadSizeByRtmfp", figures_.downloadSizeByRtmfp},
        {"downloadSizeByRtmfpFromPc", figures_.downloadSizeByRtmfpFromPc},
        {"downloadSizeByRtmfpFromTv", figures_.downloadSizeByRtmfpFromTv},
        {"downloadSizeByRtmfpFromBox", figures_.downloadSizeByRtmfpFromBox},
        {"downloadSizeByRtmfpFromMobile", figures_.downloadSizeByRtmfpFromMobile},
        {"downloadSizeByWebsocket", figures_.downloadSizeByWebsocket},
        {"downloadSizeByWebsocketFromPc", figures_.downloadSizeByWebsocketFromPc},
        {"downloadSizeByWebsocketFromTv", figures_.downloadSizeByWebsocketFromTv},
        {"downloadSizeByWebsocketFromBox", figures_.downloadSizeByWebsocketFromBox},
        {"downloadSizeByWebsocketFromMobile", figures_.downloadSizeByWebsocketFromMobile},
        {"discardedFromCdn", figures_.discardedFromCdn},
        {"discardedFromP2P", figures_.discardedFromP2P},
        {"uploadSizeByRtmfp", figures_.uploadSizeByRtmfp},
        {"uploadSizeByWebsocket", figures_.uploadSizeByWebsocket},
        {"uploadSizeByWebrtc", figures_.uploadSizeByWebrtc},
        {"checksumSuccessCount", figures_.checksumSuccessCount},
        {"checksumErrorsByCdn", figures_.checksumErrorsByCdn},
        {"checksumErrorsByRtmfp", figures_.checksumErrorsByRtmfp},
        {"checksumErrorsByWebsocket", figures_.checksumErrorsByWebsocket},
        {"checksumErrorsByUnknown", figures_.checksumErrorsByUnknown},
        {"downloadSizeByWebrtc", figures_.downloadSizeByWebrtc},
        {"downloadSizeByWebrtcFromPc", figures_.downloadSizeByWebrtcFromPc},
        {"downloadSizeByWebrtcFromTv", figures_.downloadSizeByWebrtcFromTv},
        {"downloadSizeByWebrtcFromBox", figures_.downloadSizeByWebrtcFromBox},
        {"downloadSizeByWebrtcFromMobile", figures_.downloadSizeByWebrtcFromMobile},
    };
    for (const auto& [name, value] : counts) out[name] = json::Int64Value(value);
    const std::pair<const char*, double> figures[] = {
        {"avgRtmfpNodes", figures_.avgRtmfpNodes},
        {"avgRtmfpSessions", figures_.avgRtmfpSessions},
        {"avgWebSocketNodes", figures_.avgWebSocketNodes},
        {"avgWebSocketSessions", figures_.avgWebSocketSessions},
        {"avgWebrtcNodes", figures_.avgWebrtcNodes},
        {"avgWebrtcSessions", figures_.avgWebrtcSessions},
        {"totalRtmfpNodes", figures_.totalRtmfpNodes},
        {"totalRtmfpSessions", figures_.totalRtmfpSessions},
        {"totalWebSocketNodes", figures_.totalWebSocketNodes},
        {"totalWebSocketSessions", figures_.totalWebSocketSessions},
        {"totalWebrtcNodes", figures_.totalWebrtcNodes},
        {"totalWebrtcSessions", figures_.totalWebrtcSessions},
    };
    for (const auto& [name, value] : figures) out[name] = value;
    const std::pair<const char*, uint64_t> times[] = {
        {"rtmfpNodeTimes", figures_.rtmfpNodeTimes},         {"rtmfpSessionTimes", figures_.rtmfpSessionTimes},
        {"webSocketNodeTimes", figures_.webSocketNodeTimes}, {"webSocketSessionTimes", figures_.webSocketSessionTimes},
        {"webrtcNodeTimes", figures_.webrtcNodeTimes},       {"webrtcSessionTimes", figures_.webrtcSessionTimes},
    };
    for (const auto& [name, value] : times) out[name] = static_cast<json::UInt>(value);
    out["updated"] = figures_.updated;
    out["nodesReset"] = figures_.nodesReset;
    out["updateTime"] = json::Int64Value(figures_.updateTime);
    out["lastFlushTime"] = json::Int64Value(figures_.lastFlushTime);
}

void ClientTraffic::toJsonWithServers(json::Value& out) const {
    toJson(out);
    out["trackerServerIp"] = figures_.trackerServerIp;
    out["trackerServerPort"] = figures_.trackerServerPort;
    out["rtmfpServerIp"] = figures_.rtmfpServerIp;
    out["rtmfpServerPort"] = figures_.rtmfpServerPort;
}

}  // namespace tools::collector
