#pragma once
#include <cstdint>
#include <string>

#include "engine/tools/collector/ClientBase.h"

namespace json {
class Value;
}

namespace tools::collector {

class ReportClient;

// A channel's traffic counters: bytes received, discarded and uploaded by
// protocol and peer kind, checksum results, and running averages of the P2P
// session and node counts. They go out as the periodic "/ClientTrafficInfo"
// report, after which they count from zero again, and as JSON in the
// channel's state. Engine thread only.
class ClientTraffic : public ClientBase {
public:
    // Protocol numbers of the sessions.
    static constexpr int32_t kCdn = 1;
    static constexpr int32_t kRtmfp = 2;
    static constexpr int32_t kWebsocket = 3;
    static constexpr int32_t kWebrtc = 4;
    static constexpr int32_t kLocalCache = 5;

    ClientTraffic();

    // Starts a new counting period: byte, upload and checksum counts go to
    // zero; averages, servers and times stay.
    virtual void attach();
    virtual void resetNodeStats();
    // "/ClientTrafficInfo" with the counters.
    void buildParams(ReportClient& client, core::supernode::Url& url) const override;

    // Sends a traffic report when the statistics interval has passed since
    // the last one, or at once with force; never when nothing was counted or
    // traffic reports are switched off.
    void reportIfDue(ReportClient& client, bool force);
    // peerKind: the session's terminal type (2 TV, 3 box, 4 mobile, else PC).
    void addReceivedBytes(ReportClient& client, int32_t protocol, int32_t peerKind, int64_t bytes, bool report);
    void addUploadBytes(ReportClient& client, int32_t protocol, int32_t peerKind, int64_t bytes, bool report);
    // Bytes of pieces that arrived when no longer wanted.
    void addDiscardedBytes(ReportClient& client, int32_t protocol, int64_t bytes, bool report = true);
    void addChecksumResult(ReportClient& client, int32_t protocol, int32_t successes, int64_t errors, bool report);
    // sessions: the protocol's open sessions now.
    void updateSessionCount(ReportClient& client, int32_t protocol, int32_t sessions, bool report);

    void toJson(json::Value& out) const;
    // toJson plus the tracker and RTMFP servers. Reading it leaves the
    // counters alone: the periodic report still gets every byte.
    void toJsonWithServers(json::Value& out) const;

    // Where the channel's tracker and RTMFP server are; dotted IPv4 text.
    void setTrackerServer(const std::string& ip, int32_t port);
    void setRtmfpServer(const std::string& ip, int32_t port);

    // Every counter as one plain record; only the calls above change them.
    struct Figures {
        bool playing = true;
        int64_t downloadSizeFromCdn = 0;
        int64_t downloadSizeByRtmfp = 0;
        int64_t downloadSizeByRtmfpFromPc = 0;
        int64_t downloadSizeByRtmfpFromTv = 0;
        int64_t downloadSizeByRtmfpFromBox = 0;
        int64_t downloadSizeByRtmfpFromMobile = 0;
        int64_t downloadSizeByWebsocket = 0;
        int64_t downloadSizeByWebsocketFromPc = 0;
        int64_t downloadSizeByWebsocketFromTv = 0;
        int64_t downloadSizeByWebsocketFromBox = 0;
        int64_t downloadSizeByWebsocketFromMobile = 0;
        int64_t downloadSizeByLocalCache = 0;  // in the report only
        int64_t discardedFromCdn = 0;
        int64_t discardedFromP2P = 0;
        double avgRtmfpNodes = 0;
        double avgRtmfpSessions = 0;
        double avgWebSocketNodes = 0;
        double avgWebSocketSessions = 0;
        double avgWebrtcNodes = 0;
        double avgWebrtcSessions = 0;
        double totalRtmfpNodes = 0;
        double totalRtmfpSessions = 0;
        double totalWebSocketNodes = 0;
        double totalWebSocketSessions = 0;
        double totalWebrtcNodes = 0;
        double totalWebrtcSessions = 0;
        uint64_t rtmfpNodeTimes = 0;
        uint64_t rtmfpSessionTimes = 0;
        uint64_t webSocketNodeTimes = 0;
        uint64_t webSocketSessionTimes = 0;
        uint64_t webrtcNodeTimes = 0;
        uint64_t webrtcSessionTimes = 0;
        std::string trackerServerIp;  // dotted IPv4 text
        int32_t trackerServerPort = 0;
        std::string rtmfpServerIp;
        int32_t rtmfpServerPort = 0;
        int64_t uploadSizeByRtmfp = 0;
        int64_t uploadSizeByWebsocket = 0;
        int64_t uploadSizeByWebrtc = 0;
        int64_t checksumSuccessCount = 0;
        int64_t checksumErrorsByCdn = 0;
        int64_t checksumErrorsByRtmfp = 0;
        int64_t checksumErrorsByWebsocket = 0;
        int64_t checksumErrorsByUnknown = 0;
        int64_t downloadSizeByWebrtc = 0;
        int64_t downloadSizeByWebrtcFromPc = 0;
        int64_t downloadSizeByWebrtcFromTv = 0;
        int64_t downloadSizeByWebrtcFromBox = 0;
        int64_t downloadSizeByWebrtcFromMobile = 0;
        bool updated = false;       // something was counted since construction
        bool nodesReset = false;    // clear the averages at the next session update
        int64_t updateTime = 0;     // engine microseconds
        int64_t lastFlushTime = 0;  // engine microseconds of the last report
    };
    const Figures& figures() const { return figures_; }

private:
    void MarkUpdated();

    Figures figures_;
};

}  // namespace tools::collector
