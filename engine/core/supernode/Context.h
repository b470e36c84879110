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
    void ResetStats();
    void ToJson(json::Value& out) const;

    // What the channel, the pool and the transports learn while playing. The
    // fields below are read directly; outside this class they change only
    // through these calls.
    enum class Server { kSelector, kRtmfp, kGather, kTracker };
    enum class Transport { kCdn, kRtmfp, kWebsocket };
    // The P2P selector's "value": kept, and its tuning applied over the
    // defaults (the environment bounds the download speed ratio).
    void ApplySelectorValue(const json::Value& value, const Enviroment& environment);
    // The RTMFP selector's reply: peers, urgent size and fetch rate as given.
    void ApplyRtmfpSelectorTuning(const json::Value& value);
    void SetChannelId(const std::string& id) { channelId = id; }
    void SetPlayType(const char* kindPlayType) { playType = kindPlayType; }
    void SetVideoFormat(const char* format) { videoFormat = format; }
    void SetGslbServerIp(const std::string& address) { gslbServerIp = address; }
    void SetMetaServerIp(const std::string& address) { metaServerIp = address; }
    void SetSelectorServerHost(const std::string& host) { selectorServerHost = host; }
    // µs the server took to answer first; -1 while a first request waits.
    void SetConnectedTime(Server server, int64_t micros);
    // Forgets the RTMFP and tracker times when P2P closes.
    void ResetP2pConnectedTimes();
    void SetNodeCount(Transport transport, int32_t count);
    // The peer id a transport registered under; RTMFP's is the channel's own.
    void SetPeerId(Transport transport, const std::string& id);
    // The serial of the channel's next report.
    int64_t NextReportSerial() { return ++reportSerial; }
    // A port mapping asked for (inPort) and its result.
    void NoteUpnpMapAsked(int32_t inPort) { upnpMappedInPort = inPort; }
    void NoteUpnpMapResult(bool success, int64_t completeTime, const std::string& address, int32_t outPort);

    // zlib helpers for HTTP bodies (see Compression).
    static int GzipCompress(const char* data, size_t len, std::string& out, int level, bool gzip) {
        return Compression::GzipCompress(data, len, out, level, gzip);
    }
    static int GzipDecompress(const char* data, size_t len, std::string& out, bool autoDetect) {
        return Compression::GzipDecompress(data, len, out, autoDetect);
    }

    Url playUrl;
    std::string channelId;      // the owning channel's id
    int64_t reportSerial = 0;   // "sn" of the channel's reports; grows before each one
    json::Value gslbReply;      // the last scheduler reply
    json::Value selectorValue;  // the P2P selector reply's "value"
    bool debug = false;
    std::string streamId;
    std::string moduleVersion;
    std::string deviceType;
    std::string osType;
    std::string playType;  // "vod", "liv" or "stream"
    std::string platformId;
    std::string subPlatformId;
    std::string videoType;
    std::string videoFormat = "lm3u8";
    std::string appUuid;
    std::string t3partyAppChannel;
    std::string custid;
    std::string userAgent;
    std::string addtionalParam1;
    std::string addtionalParam2;
    std::string addtionalParam3;
    std::string additionalParams;  // "p1=..&p2=..&p3=.." when any is set
    int32_t terminalType = 1;
    int32_t statReportInterval = 60;  // seconds
    int32_t specialPlayerTimeOffset = 0;
    int32_t specialPlayerTimeLimit = 0;
    bool liveStorageMemoryOnly = false;
    bool vodStorageMemoryOnly = false;
    bool cdnKeepAlive = true;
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
    std::string gslbServerIp;
    std::string metaServerIp;
    int32_t rtmfpImplVersion = 1;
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
    std::string p2pPeerId;
    std::string p2pRtmfpPeerId;
    std::string p2pWebsocketPeerId;
    std::string p2pWebrtcPeerId;
    int32_t p2pHeartbeatInterval = 30;  // seconds
    int32_t p2pShareRangeInterval = 5;  // seconds
    int32_t p2pMaxParallelRequestPieces = 20;
    int32_t p2pMaxUrgentRequestPieces = 1;
    double cdnSlowThresholdRate = 1.0;
    bool cdnDisabled = false;
    bool cdnMultiRequest = true;
    int32_t cdnMultiMaxHost = 3;
    int32_t cdnStartTime = 0;
    int32_t playingPosition = 0;
    double downloadSpeedRatio = -1.0;
    bool protocolCdnDisabled = false;
    bool protocolRtmfpDisabled = false;
    bool protocolWebsocketDisabled = false;
    bool protocolWebrtcDisabled = false;
    std::string selectorServerHost;
    std::string gatherServerHost;
    std::string rtmfpServerHost;
    std::string trackerServerHost;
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

}  // namespace core::supernode
