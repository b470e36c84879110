#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/core/json/Value.h"
#include "engine/core/supernode/Compression.h"
#include "engine/core/supernode/Url.h"

namespace core::supernode {

class Enviroment;

// What the engine knows about one play request and this client: the play
// URL and its parameters, the client's geo and address from the scheduler,
// the scheduler's node list, P2P tuning (the selector overrides the
// defaults) and the P2P servers in use. One per channel, engine thread only.
class Context {
public:
    Context();
    virtual ~Context();

    // Copies the play URL and takes the request parameters from its query
    // and from the environment.
    void BuildRequestParams(const Url& url, const Enviroment& environment);
    // Applies play parameters, the environment's extra context parameters and
    // the player request's headers (lower-case names).
    void ApplyCustomParams(const json::Value& params, const json::Value& extra,
                           const std::map<std::string, std::string>& headers);
    // Reads a scheduler reply; keepNodeList keeps the node list already held.
    void ParseGslbNodes(const json::Value& reply, bool keepNodeList);
    // The node list to use when no scheduler is asked.
    void SetGslbNodeList(const json::Value& nodes) { geo_.gslbReply["nodelist"] = nodes; }
    // Further nodes after those of the node list.
    void AppendGslbNodes(const json::Value& nodes);
    // Forgets the peer ids, the P2P server hosts and their connected times.
    void ResetStats();
    // Shares the client's geo, its name and address with the environment:
    // each of ours that the scheduler gave wins, an empty one takes theirs.
    void ShareClientGeo(std::string& geo, std::string& geoName, std::string& clientIp);
    void ToJson(json::Value& out) const;

    // What the channel, the pool and the transports learn while playing. The
    // groups below are read through their accessors and change only through
    // these calls.
    enum class Server { kSelector, kRtmfp, kGather, kTracker };
    enum class Transport { kCdn, kRtmfp, kWebsocket };
    // The P2P selector's "value": kept, and its tuning applied over the
    // defaults (the environment bounds the download speed ratio).
    void ApplySelectorValue(const json::Value& value, const Enviroment& environment);
    // The RTMFP selector's reply: peers, urgent size and fetch rate as given.
    void ApplyRtmfpSelectorTuning(const json::Value& value);
    void SetChannelId(const std::string& id) { settings_.channelId = id; }
    void SetPlayType(const char* kindPlayType) { settings_.playType = kindPlayType; }
    void SetVideoFormat(const char* format) { videoFormat_ = format; }
    void SetPlayingPosition(int32_t seconds) { playingPosition_ = seconds; }
    void SetGslbServerIp(const std::string& address) { connections_.gslbServerIp = address; }
    void SetMetaServerIp(const std::string& address) { connections_.metaServerIp = address; }
    void SetSelectorServerHost(const std::string& host) { connections_.selectorServerHost = host; }
    // µs the server took to answer first; -1 while a first request waits.
    void SetConnectedTime(Server server, int64_t micros);
    // Forgets the RTMFP and tracker times when P2P closes.
    void ResetP2pConnectedTimes();
    void SetNodeCount(Transport transport, int32_t count);
    // The peer id a transport registered under; RTMFP's is the channel's own.
    void SetPeerId(Transport transport, const std::string& id);
    // The serial of the channel's next report.
    int64_t NextReportSerial() { return ++reportSerial_; }
    // A port mapping asked for (inPort) and its result.
    void NoteUpnpMapAsked(int32_t inPort) { connections_.upnpMappedInPort = inPort; }
    void NoteUpnpMapResult(bool success, int64_t completeTime, const std::string& address, int32_t outPort);

    // zlib helpers for HTTP bodies (see Compression).
    static int GzipCompress(const char* data, size_t len, std::string& out, int level, bool gzip) {
        return Compression::GzipCompress(data, len, out, level, gzip);
    }
    // Every framing is read from the body's first bytes; autoDetect, which
    // callers give to name a gzip or zlib body, changes nothing. Inflating
    // stops past maxOutput bytes.
    static int GzipDecompress(const char* data, size_t len, std::string& out, bool /*autoDetect*/,
                              size_t maxOutput = Compression::kMaxResponseBodySize) {
        return Compression::GzipDecompress(data, len, out, maxOutput);
    }

    // What the play request, its parameters and the environment say about
    // this client: filled when the channel opens and read from then on.
    struct Settings {
        Url playUrl;
        std::string channelId;  // the owning channel's id
        bool debug = false;
        std::string streamId;
        std::string moduleVersion;
        std::string deviceType;
        std::string osType;
        std::string playType;  // "vod", "liv" or "stream"
        std::string platformId;
        std::string subPlatformId;
        std::string videoType;
        std::string appUuid;
        std::string t3partyAppChannel;
        std::string custid;
        std::string userAgent;
        std::string addtionalParam1;
        std::string addtionalParam2;
        std::string addtionalParam3;
        std::string additionalParams;  // "p1=..&p2=..&p3=.." when any is set
        int32_t terminalType = 1;
        bool liveStorageMemoryOnly = false;
        bool vodStorageMemoryOnly = false;
        bool cdnDisabled = false;
        bool cdnMultiRequest = true;
        int32_t cdnMultiMaxHost = 3;
        int32_t cdnStartTime = 0;
        int32_t rtmfpImplVersion = 1;
    };

    // The P2P and CDN tuning: the defaults, the environment's values and then
    // the selector's reply over them.
    struct Tuning {
        json::Value selectorValue;        // the P2P selector reply's "value"
        int32_t statReportInterval = 60;  // seconds
        int32_t specialPlayerTimeOffset = 0;
        int32_t specialPlayerTimeLimit = 0;
        bool cdnKeepAlive = true;
        double p2pFetchRate = 0.1;
        int32_t p2pMaxPeers = 10;
        int32_t p2pUrgentSize = 10;
        bool p2pForce = false;
        bool p2pUploadEnabled = true;
        bool p2pUploadLimit = false;
        int32_t p2pUploadThrottleInit = 50000;      // bytes per second
        int32_t p2pUploadThrottleAverage = 120000;  // bytes per second
        int32_t p2pUploadMaxReserved = 30000;       // bytes per second
        bool p2pUrgentUploadEnabled = false;
        int32_t p2pHeartbeatInterval = 30;  // seconds
        int32_t p2pShareRangeInterval = 5;  // seconds
        int32_t p2pMaxParallelRequestPieces = 20;
        int32_t p2pMaxUrgentRequestPieces = 1;
        double cdnSlowThresholdRate = 1.0;
        double downloadSpeedRatio = -1.0;
        bool protocolCdnDisabled = false;
        bool protocolRtmfpDisabled = false;
        bool protocolWebsocketDisabled = false;
        bool protocolWebrtcDisabled = false;
    };

    // The client as the scheduler sees it.
    struct Geo {
        json::Value gslbReply;  // the last scheduler reply
        int32_t qos = 0;
        int32_t geoIsp = 0;
        int32_t geoCountryCode = 0;  // first two letters, the first times 256 plus the second
        int32_t geoProvince = 0;
        int32_t geoCity = 0;
        int32_t geoArea = 0;
        std::string geoCountry;
        std::string geo;  // country.province.city.isp
        std::string geoName;
        std::string clientIp;
    };

    // The servers and peers in use, and the port mapping.
    struct Connections {
        std::string gslbServerIp;
        std::string metaServerIp;
        std::string selectorServerHost;
        std::string gatherServerHost;
        std::string rtmfpServerHost;
        std::string trackerServerHost;
        std::string p2pPeerId;
        std::string p2pRtmfpPeerId;
        std::string p2pWebsocketPeerId;
        std::string p2pWebrtcPeerId;
        int64_t selectorConnectedTime = 0;
        int64_t rtmfpServerConnectedTime = 0;
        int64_t gatherServerConnectedTime = 0;
        int64_t trackerServerConnectedTime = 0;
        int64_t webrtcServerConnectedTime = 0;
        int32_t cdnTotalNodeCount = 0;
        int32_t rtmfpTotalNodeCount = 0;
        int32_t websocketTotalNodeCount = 0;
        int32_t webrtcTotalNodeCount = 0;
        int64_t upnpMapCompleteTime = 0;
        bool upnpMapSuccess = false;
        int32_t upnpMappedInPort = 0;
        int32_t upnpMappedOutPort = 0;
        std::string upnpMappedAddress;
    };

    const Settings& GetSettings() const { return settings_; }
    const Tuning& GetTuning() const { return tuning_; }
    const Geo& GetGeo() const { return geo_; }
    const Connections& GetConnections() const { return connections_; }
    int64_t ReportSerial() const { return reportSerial_; }
    const std::string& VideoFormat() const { return videoFormat_; }
    int32_t PlayingPosition() const { return playingPosition_; }  // seconds into the media

private:
    friend struct ContextTestAccess;

    Settings settings_;
    Tuning tuning_;
    Geo geo_;
    Connections connections_;
    int64_t reportSerial_ = 0;  // "sn" of the channel's reports; grows before each one
    std::string videoFormat_ = "lm3u8";
    int32_t playingPosition_ = 0;
};

}  // namespace core::supernode
