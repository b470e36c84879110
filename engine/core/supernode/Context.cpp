#include "engine/core/supernode/Context.h"

#include <algorithm>
#include <vector>

#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/Enviroment.h"

namespace core::supernode {

namespace {

const std::string& queryValue(const Url& url, const char* key) {
    static const std::string empty;
    const auto found = url.query.find(key);
    return found == url.query.end() ? empty : found->second;
}

}  // namespace

Context::Context() = default;
Context::~Context() = default;

void Context::BuildRequestParams(const Url& url, const Enviroment& environment) {
    playUrl = url;
    moduleVersion = common::FormatString("RVN-%d.%d.%d", kEngineVersionMajor, kEngineVersionMinor,
                                         kEngineVersionPatch);
    deviceType = common::ToUpper(queryValue(url, "hwtype"));
    osType = queryValue(url, "ostype");
    terminalType = common::ToInt(queryValue(url, "termid"), 1);
    platformId = queryValue(url, "platid");
    subPlatformId = queryValue(url, "splatid");
    videoType = queryValue(url, "vtype");
    streamId = queryValue(url, "stream_id");
    appUuid = queryValue(url, "uuid");
    t3partyAppChannel = queryValue(url, "ch");
    custid = queryValue(url, "custid");

    liveStorageMemoryOnly = environment.LiveStorageMemoryOnly();
    vodStorageMemoryOnly = environment.VodStorageMemoryOnly();
    cdnKeepAlive = environment.CdnKeepAlive();
    if (!environment.deviceType.empty()) deviceType = environment.deviceType;
    if (!environment.osType.empty()) osType = environment.osType;
    if (environment.SpecialPlayerTimeOffset() != 0)
        specialPlayerTimeOffset = environment.SpecialPlayerTimeOffset();
    if (environment.SpecialPlayerTimeLimit() != 0)
        specialPlayerTimeLimit = environment.SpecialPlayerTimeLimit();
    if (environment.DownloadSpeedRatio() > 0) downloadSpeedRatio = environment.DownloadSpeedRatio();

    addtionalParam1 = queryValue(url, "p1");
    addtionalParam2 = queryValue(url, "p2");
    addtionalParam3 = queryValue(url, "p3");
    additionalParams.clear();
    if (!addtionalParam1.empty() || !addtionalParam2.empty() || !addtionalParam3.empty()) {
        additionalParams = common::FormatString(
            "p1=%s&p2=%s&p3=%s", common::UrlEncodeControlChars(addtionalParam1).c_str(),
            common::UrlEncodeControlChars(addtionalParam2).c_str(),
            common::UrlEncodeControlChars(addtionalParam3).c_str());
    }
}

void Context::ApplyCustomParams(const json::Value& params, const json::Value& extra,
                                const std::map<std::string, std::string>& headers) {
    if (extra.isMember("cdnMultiRequest")) cdnMultiRequest = extra.find("cdnMultiRequest").asBool();
    if (params.isMember("debug")) debug = params.find("debug").asBool();
    if (params.isMember("mcdn")) cdnMultiRequest = params.find("mcdn").asBool();
    if (params.isMember("ccdn")) cdnMultiMaxHost = params.find("ccdn").asInt();
    if (params.isMember("dsratio")) downloadSpeedRatio = params.find("dsratio").asDouble();
    if (userAgent.empty()) {
        const auto agent = headers.find("user-agent");
        if (agent != headers.end()) userAgent = agent->second;
    }
}

void Context::ParseGslbNodes(const json::Value& reply, bool keepNodeList) {
    // The pool's scheduler reply never replaces the node list that the
    // channel's own scheduler reply brought.
    json::Value keptNodes;
    if (keepNodeList && gslbReply.isMember("nodelist")) keptNodes = gslbReply.find("nodelist");
    gslbReply = reply;
    if (!keptNodes.isNull()) gslbReply["nodelist"] = keptNodes;

    Url location;
    location.Parse(gslbReply.find("location").asString());
    const auto qosText = location.query.find("qos");
    qos = qosText == location.query.end() ? -1 : common::ToInt(qosText->second, 0);

    geo = reply.find("geo").asString();
    geoName = reply.find("desc").asString();
    clientIp = reply.find("remote").asString();

    std::vector<std::string> parts;
    common::SplitString(geo, parts, '.');
    if (parts.empty()) return;
    geoCountry = parts[0];
    common::Trim(geoCountry);
    geoCountryCode = 0;
    for (size_t i = 0; i < geoCountry.size() && i < 2; ++i) {
        geoCountryCode = geoCountryCode * 256 + static_cast<unsigned char>(geoCountry[i]);
    }
    int32_t* const numbers[] = {&geoProvince, &geoCity, &geoIsp};
    for (size_t i = 1; i < parts.size() && i <= 3; ++i)
        *numbers[i - 1] = common::ToInt(parts[i], 0);
}

void Context::ResetStats() {
    for (std::string* text :
         {&p2pPeerId, &p2pRtmfpPeerId, &p2pWebsocketPeerId, &p2pWebrtcPeerId, &selectorServerHost,
          &gatherServerHost, &rtmfpServerHost, &trackerServerHost}) {
        text->clear();
    }
    for (int64_t* time :
         {&selectorConnectedTime, &rtmfpServerConnectedTime, &gatherServerConnectedTime,
          &trackerServerConnectedTime, &webrtcServerConnectedTime}) {
        *time = 0;
    }
}

void Context::ToJson(json::Value& out) const {
    const std::pair<const char*, const std::string*> strings[] = {
        {"geo", &geo},
        {"geoName", &geoName},
        {"clientIp", &clientIp},
        {"gslbServerIp", &gslbServerIp},
        {"metaServerIp", &metaServerIp},
        {"deviceType", &deviceType},
        {"osType", &osType},
        {"userAgent", &userAgent},
        {"p2pPeerId", &p2pPeerId},
        {"p2pRtmfpPeerId", &p2pRtmfpPeerId},
        {"p2pWebsocketPeerId", &p2pWebsocketPeerId},
        {"p2pWebrtcPeerId", &p2pWebrtcPeerId},
        {"selectorServerHost", &selectorServerHost},
        {"gatherServerHost", &gatherServerHost},
        {"rtmfpServerHost", &rtmfpServerHost},
        {"trackerServerHost", &trackerServerHost},
        {"upnpMappedAddress", &upnpMappedAddress},
        {"videoFormat", &videoFormat},
        {"videoType", &videoType},
        {"addtionalParam1", &addtionalParam1},
        {"addtionalParam2", &addtionalParam2},
        {"addtionalParam3", &addtionalParam3},
        {"appUuid", &appUuid},
        {"platformId", &platformId},
        {"playType", &playType},
        {"streamId", &streamId},
        {"subPlatformId", &subPlatformId},
        {"t3partyAppChannel", &t3partyAppChannel},
    };
    const std::pair<const char*, int32_t> ints[] = {
        {"statReportInterval", statReportInterval},
        {"specialPlayerTimeOffset", specialPlayerTimeOffset},
        {"specialPlayerTimeLimit", specialPlayerTimeLimit},
        {"p2pMaxPeers", p2pMaxPeers},
        {"p2pUrgentSize", p2pUrgentSize},
        {"p2pUploadThrottleInit", p2pUploadThrottleInit},
        {"p2pUploadThrottleAverage", p2pUploadThrottleAverage},
        {"p2pUploadMaxReserved", p2pUploadMaxReserved},
        {"p2pShareRangeInterval", p2pShareRangeInterval},
        {"p2pMaxParallelRequestPieces", p2pMaxParallelRequestPieces},
        {"p2pMaxUrgentRequestPieces", p2pMaxUrgentRequestPieces},
        {"cdnMultiMaxHost", cdnMultiMaxHost},
        {"cdnStartTime", cdnStartTime},
        {"playingPosition", playingPosition},
        {"cdnTotalNodeCount", cdnTotalNodeCount},
        {"rtmfpTotalNodeCount", rtmfpTotalNodeCount},
        {"webrtcTotalNodeCount", webrtcTotalNodeCount},
        {"websocketTotalNodeCount", websocketTotalNodeCount},
        {"upnpMappedInPort", upnpMappedInPort},
        {"upnpMappedOutPort", upnpMappedOutPort},
        {"terminalType", terminalType},
        {"qos", qos},
    };
    const std::pair<const char*, bool> bools[] = {
        {"liveStorageMemoryOnly", liveStorageMemoryOnly},
        {"vodStorageMemoryOnly", vodStorageMemoryOnly},
        {"cdnKeepAlive", cdnKeepAlive},
        {"p2pUploadEnabled", p2pUploadEnabled},
        {"p2pUploadLimit", p2pUploadLimit},
        {"p2pUrgentUploadEnabled", p2pUrgentUploadEnabled},
        {"cdnDisabled", cdnDisabled},
        {"cdnMultiRequest", cdnMultiRequest},
        {"protocolCdnDisabled", protocolCdnDisabled},
        {"protocolRtmfpDisabled", protocolRtmfpDisabled},
        {"protocolWebsocketDisabled", protocolWebsocketDisabled},
        {"protocolWebrtcDisabled", protocolWebrtcDisabled},
        {"upnpMapSuccess", upnpMapSuccess},
    };
    const std::pair<const char*, int64_t> times[] = {
        {"selectorConnectedTime", selectorConnectedTime},
        {"rtmfpServerConnectedTime", rtmfpServerConnectedTime},
        {"gatherServerConnectedTime", gatherServerConnectedTime},
        {"trackerServerConnectedTime", trackerServerConnectedTime},
        {"webrtcServerConnectedTime", webrtcServerConnectedTime},
        {"upnpMapCompleteTime", upnpMapCompleteTime},
    };
    for (const auto& [key, value] : strings) out[key] = json::Value(*value);
    for (const auto& [key, value] : ints) out[key] = json::Value(value);
    for (const auto& [key, value] : bools) out[key] = json::Value(value);
    for (const auto& [key, value] : times) out[key] = json::Value(static_cast<json::Int64>(value));
    out["downloadSpeedRatio"] = json::Value(downloadSpeedRatio);
    out["p2pFetchRate"] = json::Value(p2pFetchRate);
    out["cdnSlowThresholdRate"] = json::Value(cdnSlowThresholdRate);
}

void Context::ApplySelectorValue(const json::Value& value, const Enviroment& environment) {
    auto has = [&value](const char* key) { return value.isMember(key); };
    auto integer = [&value](const char* key) { return value.find(key).asInt(); };
    auto flag = [&value](const char* key) { return value.find(key).asBool(); };

    selectorValue = value;
    rtmfpServerHost = value.find("rtmfpId").asString();
    gatherServerHost = value.find("proxyId").asString();
    trackerServerHost = has("trackerId") ? value.find("trackerId").asString() : gatherServerHost;
    p2pMaxPeers = std::max(1, integer("maxPeers"));
    p2pUrgentSize = std::max(1, integer("urgentSize"));
    if (has("p2pUploadEnabled")) p2pUploadEnabled = flag("p2pUploadEnabled");
    if (has("p2pUploadLimit")) p2pUploadLimit = flag("p2pUploadLimit");
    if (has("p2pUploadThrottleInit")) p2pUploadThrottleInit = integer("p2pUploadThrottleInit");
    if (has("p2pUploadThrottleAverage")) p2pUploadThrottleAverage = integer("p2pUploadThrottleAverage");
    if (has("p2pUploadMaxReserved")) p2pUploadMaxReserved = integer("p2pUploadMaxReserved");
    if (has("p2pUrgentUploadEnabled")) p2pUrgentUploadEnabled = flag("p2pUrgentUploadEnabled");
    if (has("p2pShareRangeInterval")) p2pShareRangeInterval = std::max(2, integer("p2pShareRangeInterval"));
    if (has("p2pMaxParallelRequestPieces")) p2pMaxParallelRequestPieces = integer("p2pMaxParallelRequestPieces");
    if (has("p2pMaxUrgentRequestPieces")) p2pMaxUrgentRequestPieces = integer("p2pMaxUrgentRequestPieces");
    if (has("fetchRate")) p2pFetchRate = value.find("fetchRate").asDouble();
    if (has("cdnSlowThresholdRate")) cdnSlowThresholdRate = value.find("cdnSlowThresholdRate").asDouble();
    if (has("hbInterval")) {
        const int interval = integer("hbInterval");
        p2pHeartbeatInterval = interval < 3 ? 2 : interval;
    }
    if (integer("statReportInterval") > 0) statReportInterval = integer("statReportInterval");
    if (has("force")) p2pForce = flag("force");
    if (has("specialPlayerTimeOffset")) specialPlayerTimeOffset = integer("specialPlayerTimeOffset");
    if (has("specialPlayerTimeLimit")) specialPlayerTimeLimit = integer("specialPlayerTimeLimit");
    if (has("downloadSpeedRatio") && environment.DownloadSpeedRatio() < 0 && downloadSpeedRatio < 0) {
        downloadSpeedRatio = value.find("downloadSpeedRatio").asDouble();
    }
    if (has("cdnKeepAlive")) cdnKeepAlive = flag("cdnKeepAlive");
    const json::Value& protocols = value.find("protocols");
    protocolCdnDisabled = protocols.find("cdn").find("disabled").asBool();
    protocolRtmfpDisabled = protocols.find("rtmfp").find("disabled").asBool();
    protocolWebsocketDisabled = protocols.find("websocket").find("disabled").asBool();
    protocolWebrtcDisabled = protocols.find("webrtc").find("disabled").asBool();
}

void Context::ApplyRtmfpSelectorTuning(const json::Value& value) {
    if (value.isMember("maxPeers")) p2pMaxPeers = value.find("maxPeers").asInt();
    if (value.isMember("urgentSize")) p2pUrgentSize = value.find("urgentSize").asInt();
    if (value.isMember("fetchRate")) p2pFetchRate = value.find("fetchRate").asDouble();
}

void Context::SetConnectedTime(Server server, int64_t micros) {
    switch (server) {
        case Server::kSelector:
            selectorConnectedTime = micros;
            break;
        case Server::kRtmfp:
            rtmfpServerConnectedTime = micros;
            break;
        case Server::kGather:
            gatherServerConnectedTime = micros;
            break;
        case Server::kTracker:
            trackerServerConnectedTime = micros;
            break;
    }
}

void Context::ResetP2pConnectedTimes() {
    rtmfpServerConnectedTime = 0;
    trackerServerConnectedTime = 0;
}

void Context::SetNodeCount(Transport transport, int32_t count) {
    switch (transport) {
        case Transport::kCdn:
            cdnTotalNodeCount = count;
            break;
        case Transport::kRtmfp:
            rtmfpTotalNodeCount = count;
            break;
        case Transport::kWebsocket:
            websocketTotalNodeCount = count;
            break;
    }
}

void Context::SetPeerId(Transport transport, const std::string& id) {
    if (transport == Transport::kRtmfp) {
        p2pPeerId = p2pRtmfpPeerId = id;
    } else if (transport == Transport::kWebsocket) {
        p2pWebsocketPeerId = id;
    }
}

void Context::NoteUpnpMapResult(bool success, int64_t completeTime, const std::string& address, int32_t outPort) {
    upnpMapSuccess = success;
    upnpMapCompleteTime = completeTime;
    if (!success) return;
    upnpMappedAddress = address;
    upnpMappedOutPort = outPort;
}

}  // namespace core::supernode
