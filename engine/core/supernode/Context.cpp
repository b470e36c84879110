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

// The side that holds a value gives it to the side that lacks one; ours wins
// when both hold one.
void shareValue(std::string& ours, std::string& theirs) {
    if (!ours.empty()) {
        theirs = ours;
    } else if (!theirs.empty()) {
        ours = theirs;
    }
}

}  // namespace

Context::Context() = default;
Context::~Context() = default;

void Context::BuildRequestParams(const Url& url, const Enviroment& environment) {
    settings_.playUrl = url;
    settings_.moduleVersion =
        common::FormatString("RVN-%d.%d.%d", kEngineVersionMajor, kEngineVersionMinor, kEngineVersionPatch);
    settings_.deviceType = common::ToUpper(queryValue(url, "hwtype"));
    settings_.osType = queryValue(url, "ostype");
    settings_.terminalType = common::ToInt(queryValue(url, "termid"), 1);
    settings_.platformId = queryValue(url, "platid");
    settings_.subPlatformId = queryValue(url, "splatid");
    settings_.videoType = queryValue(url, "vtype");
    settings_.streamId = queryValue(url, "stream_id");
    settings_.appUuid = queryValue(url, "uuid");
    settings_.t3partyAppChannel = queryValue(url, "ch");
    settings_.custid = queryValue(url, "custid");

    settings_.liveStorageMemoryOnly = environment.LiveStorageMemoryOnly();
    settings_.vodStorageMemoryOnly = environment.VodStorageMemoryOnly();
    tuning_.cdnKeepAlive = environment.CdnKeepAlive();
    const Enviroment::Settings& shared = environment.GetSettings();
    if (!shared.deviceType.empty()) settings_.deviceType = shared.deviceType;
    if (!shared.osType.empty()) settings_.osType = shared.osType;
    if (environment.SpecialPlayerTimeOffset() != 0)
        tuning_.specialPlayerTimeOffset = environment.SpecialPlayerTimeOffset();
    if (environment.SpecialPlayerTimeLimit() != 0)
        tuning_.specialPlayerTimeLimit = environment.SpecialPlayerTimeLimit();
    if (environment.DownloadSpeedRatio() > 0) tuning_.downloadSpeedRatio = environment.DownloadSpeedRatio();

    settings_.addtionalParam1 = queryValue(url, "p1");
    settings_.addtionalParam2 = queryValue(url, "p2");
    settings_.addtionalParam3 = queryValue(url, "p3");
    settings_.additionalParams.clear();
    if (!settings_.addtionalParam1.empty() || !settings_.addtionalParam2.empty() ||
        !settings_.addtionalParam3.empty()) {
        settings_.additionalParams =
            common::FormatString("p1=%s&p2=%s&p3=%s", common::UrlEncodeControlChars(settings_.addtionalParam1).c_str(),
                                 common::UrlEncodeControlChars(settings_.addtionalParam2).c_str(),
                                 common::UrlEncodeControlChars(settings_.addtionalParam3).c_str());
    }
}

void Context::ApplyCustomParams(const json::Value& params, const json::Value& extra,
                                const std::map<std::string, std::string>& headers) {
    if (extra.isMember("cdnMultiRequest")) settings_.cdnMultiRequest = extra.find("cdnMultiRequest").asBool();
    if (params.isMember("debug")) settings_.debug = params.find("debug").asBool();
    if (params.isMember("mcdn")) settings_.cdnMultiRequest = params.find("mcdn").asBool();
    if (params.isMember("ccdn")) settings_.cdnMultiMaxHost = params.find("ccdn").asInt();
    if (params.isMember("dsratio")) tuning_.downloadSpeedRatio = params.find("dsratio").asDouble();
    if (settings_.userAgent.empty()) {
        const auto agent = headers.find("user-agent");
        if (agent != headers.end()) settings_.userAgent = agent->second;
    }
}

void Context::ParseGslbNodes(const json::Value& reply, bool keepNodeList) {
    // The pool's scheduler reply never replaces the node list that the
    // channel's own scheduler reply brought.
    json::Value keptNodes;
    if (keepNodeList && geo_.gslbReply.isMember("nodelist")) keptNodes = geo_.gslbReply.find("nodelist");
    geo_.gslbReply = reply;
    if (!keptNodes.isNull()) geo_.gslbReply["nodelist"] = keptNodes;

    Url location;
    location.Parse(geo_.gslbReply.find("location").asString());
    const auto qosText = location.query.find("qos");
    geo_.qos = qosText == location.query.end() ? -1 : common::ToInt(qosText->second, 0);

    geo_.geo = reply.find("geo").asString();
    geo_.geoName = reply.find("desc").asString();
    geo_.clientIp = reply.find("remote").asString();

    std::vector<std::string> parts;
    common::SplitString(geo_.geo, parts, '.');
    if (parts.empty()) return;
    geo_.geoCountry = parts[0];
    common::Trim(geo_.geoCountry);
    geo_.geoCountryCode = 0;
    for (size_t i = 0; i < geo_.geoCountry.size() && i < 2; ++i) {
        geo_.geoCountryCode = geo_.geoCountryCode * 256 + static_cast<unsigned char>(geo_.geoCountry[i]);
    }
    int32_t* const numbers[] = {&geo_.geoProvince, &geo_.geoCity, &geo_.geoIsp};
    for (size_t i = 1; i < parts.size() && i <= 3; ++i) *numbers[i - 1] = common::ToInt(parts[i], 0);
}

void Context::AppendGslbNodes(const json::Value& nodes) {
    json::Value& list = geo_.gslbReply["nodelist"];
    for (json::Value::UInt i = 0; i < nodes.size(); ++i) list.append(nodes[i]);
}

void Context::ResetStats() {
    for (std::string* text :
         {&connections_.p2pPeerId, &connections_.p2pRtmfpPeerId, &connections_.p2pWebsocketPeerId,
          &connections_.p2pWebrtcPeerId, &connections_.selectorServerHost, &connections_.gatherServerHost,
          &connections_.rtmfpServerHost, &connections_.trackerServerHost}) {
        text->clear();
    }
    for (int64_t* time : {&connections_.selectorConnectedTime, &connections_.rtmfpServerConnectedTime,
                          &connections_.gatherServerConnectedTime, &connections_.trackerServerConnectedTime,
                          &connections_.webrtcServerConnectedTime}) {
        *time = 0;
    }
}

void Context::ShareClientGeo(std::string& geo, std::string& geoName, std::string& clientIp) {
    shareValue(geo_.geo, geo);
    shareValue(geo_.geoName, geoName);
    shareValue(geo_.clientIp, clientIp);
}

void Context::ToJson(json::Value& out) const {
    const std::pair<const char*, const std::string*> strings[] = {
        {"geo", &geo_.geo},
        {"geoName", &geo_.geoName},
        {"clientIp", &geo_.clientIp},
        {"gslbServerIp", &connections_.gslbServerIp},
        {"metaServerIp", &connections_.metaServerIp},
        {"deviceType", &settings_.deviceType},
        {"osType", &settings_.osType},
        {"userAgent", &settings_.userAgent},
        {"p2pPeerId", &connections_.p2pPeerId},
        {"p2pRtmfpPeerId", &connections_.p2pRtmfpPeerId},
        {"p2pWebsocketPeerId", &connections_.p2pWebsocketPeerId},
        {"p2pWebrtcPeerId", &connections_.p2pWebrtcPeerId},
        {"selectorServerHost", &connections_.selectorServerHost},
        {"gatherServerHost", &connections_.gatherServerHost},
        {"rtmfpServerHost", &connections_.rtmfpServerHost},
        {"trackerServerHost", &connections_.trackerServerHost},
        {"upnpMappedAddress", &connections_.upnpMappedAddress},
        {"videoFormat", &videoFormat_},
        {"videoType", &settings_.videoType},
        {"addtionalParam1", &settings_.addtionalParam1},
        {"addtionalParam2", &settings_.addtionalParam2},
        {"addtionalParam3", &settings_.addtionalParam3},
        {"appUuid", &settings_.appUuid},
        {"platformId", &settings_.platformId},
        {"playType", &settings_.playType},
        {"streamId", &settings_.streamId},
        {"subPlatformId", &settings_.subPlatformId},
        {"t3partyAppChannel", &settings_.t3partyAppChannel},
    };
    const std::pair<const char*, int32_t> ints[] = {
        {"statReportInterval", tuning_.statReportInterval},
        {"specialPlayerTimeOffset", tuning_.specialPlayerTimeOffset},
        {"specialPlayerTimeLimit", tuning_.specialPlayerTimeLimit},
        {"p2pMaxPeers", tuning_.p2pMaxPeers},
        {"p2pUrgentSize", tuning_.p2pUrgentSize},
        {"p2pUploadThrottleInit", tuning_.p2pUploadThrottleInit},
        {"p2pUploadThrottleAverage", tuning_.p2pUploadThrottleAverage},
        {"p2pUploadMaxReserved", tuning_.p2pUploadMaxReserved},
        {"p2pShareRangeInterval", tuning_.p2pShareRangeInterval},
        {"p2pMaxParallelRequestPieces", tuning_.p2pMaxParallelRequestPieces},
        {"p2pMaxUrgentRequestPieces", tuning_.p2pMaxUrgentRequestPieces},
        {"cdnMultiMaxHost", settings_.cdnMultiMaxHost},
        {"cdnStartTime", settings_.cdnStartTime},
        {"playingPosition", playingPosition_},
        {"cdnTotalNodeCount", connections_.cdnTotalNodeCount},
        {"rtmfpTotalNodeCount", connections_.rtmfpTotalNodeCount},
        {"webrtcTotalNodeCount", connections_.webrtcTotalNodeCount},
        {"websocketTotalNodeCount", connections_.websocketTotalNodeCount},
        {"upnpMappedInPort", connections_.upnpMappedInPort},
        {"upnpMappedOutPort", connections_.upnpMappedOutPort},
        {"terminalType", settings_.terminalType},
        {"qos", geo_.qos},
    };
    const std::pair<const char*, bool> bools[] = {
        {"liveStorageMemoryOnly", settings_.liveStorageMemoryOnly},
        {"vodStorageMemoryOnly", settings_.vodStorageMemoryOnly},
        {"cdnKeepAlive", tuning_.cdnKeepAlive},
        {"p2pUploadEnabled", tuning_.p2pUploadEnabled},
        {"p2pUploadLimit", tuning_.p2pUploadLimit},
        {"p2pUrgentUploadEnabled", tuning_.p2pUrgentUploadEnabled},
        {"cdnDisabled", settings_.cdnDisabled},
        {"cdnMultiRequest", settings_.cdnMultiRequest},
        {"protocolCdnDisabled", tuning_.protocolCdnDisabled},
        {"protocolRtmfpDisabled", tuning_.protocolRtmfpDisabled},
        {"protocolWebsocketDisabled", tuning_.protocolWebsocketDisabled},
        {"protocolWebrtcDisabled", tuning_.protocolWebrtcDisabled},
        {"upnpMapSuccess", connections_.upnpMapSuccess},
    };
    const std::pair<const char*, int64_t> times[] = {
        {"selectorConnectedTime", connections_.selectorConnectedTime},
        {"rtmfpServerConnectedTime", connections_.rtmfpServerConnectedTime},
        {"gatherServerConnectedTime", connections_.gatherServerConnectedTime},
        {"trackerServerConnectedTime", connections_.trackerServerConnectedTime},
        {"webrtcServerConnectedTime", connections_.webrtcServerConnectedTime},
        {"upnpMapCompleteTime", connections_.upnpMapCompleteTime},
    };
    for (const auto& [key, value] : strings) out[key] = json::Value(*value);
    for (const auto& [key, value] : ints) out[key] = json::Value(value);
    for (const auto& [key, value] : bools) out[key] = json::Value(value);
    for (const auto& [key, value] : times) out[key] = json::Value(static_cast<json::Int64>(value));
    out["downloadSpeedRatio"] = json::Value(tuning_.downloadSpeedRatio);
    out["p2pFetchRate"] = json::Value(tuning_.p2pFetchRate);
    out["cdnSlowThresholdRate"] = json::Value(tuning_.cdnSlowThresholdRate);
}

void Context::ApplySelectorValue(const json::Value& value, const Enviroment& environment) {
    auto has = [&value](const char* key) { return value.isMember(key); };
    auto integer = [&value](const char* key) { return value.find(key).asInt(); };
    auto flag = [&value](const char* key) { return value.find(key).asBool(); };

    tuning_.selectorValue = value;
    connections_.rtmfpServerHost = value.find("rtmfpId").asString();
    connections_.gatherServerHost = value.find("proxyId").asString();
    connections_.trackerServerHost =
        has("trackerId") ? value.find("trackerId").asString() : connections_.gatherServerHost;
    tuning_.p2pMaxPeers = std::max(1, integer("maxPeers"));
    tuning_.p2pUrgentSize = std::max(1, integer("urgentSize"));
    if (has("p2pUploadEnabled")) tuning_.p2pUploadEnabled = flag("p2pUploadEnabled");
    if (has("p2pUploadLimit")) tuning_.p2pUploadLimit = flag("p2pUploadLimit");
    if (has("p2pUploadThrottleInit")) tuning_.p2pUploadThrottleInit = integer("p2pUploadThrottleInit");
    if (has("p2pUploadThrottleAverage")) tuning_.p2pUploadThrottleAverage = integer("p2pUploadThrottleAverage");
    if (has("p2pUploadMaxReserved")) tuning_.p2pUploadMaxReserved = integer("p2pUploadMaxReserved");
    if (has("p2pUrgentUploadEnabled")) tuning_.p2pUrgentUploadEnabled = flag("p2pUrgentUploadEnabled");
    if (has("p2pShareRangeInterval")) tuning_.p2pShareRangeInterval = std::max(2, integer("p2pShareRangeInterval"));
    if (has("p2pMaxParallelRequestPieces"))
        tuning_.p2pMaxParallelRequestPieces = integer("p2pMaxParallelRequestPieces");
    if (has("p2pMaxUrgentRequestPieces")) tuning_.p2pMaxUrgentRequestPieces = integer("p2pMaxUrgentRequestPieces");
    if (has("fetchRate")) tuning_.p2pFetchRate = value.find("fetchRate").asDouble();
    if (has("cdnSlowThresholdRate")) tuning_.cdnSlowThresholdRate = value.find("cdnSlowThresholdRate").asDouble();
    if (has("hbInterval")) {
        const int interval = integer("hbInterval");
        tuning_.p2pHeartbeatInterval = interval < 3 ? 2 : interval;
    }
    if (integer("statReportInterval") > 0) tuning_.statReportInterval = integer("statReportInterval");
    if (has("force")) tuning_.p2pForce = flag("force");
    if (has("specialPlayerTimeOffset")) tuning_.specialPlayerTimeOffset = integer("specialPlayerTimeOffset");
    if (has("specialPlayerTimeLimit")) tuning_.specialPlayerTimeLimit = integer("specialPlayerTimeLimit");
    if (has("downloadSpeedRatio") && environment.DownloadSpeedRatio() < 0 && tuning_.downloadSpeedRatio < 0) {
        tuning_.downloadSpeedRatio = value.find("downloadSpeedRatio").asDouble();
    }
    if (has("cdnKeepAlive")) tuning_.cdnKeepAlive = flag("cdnKeepAlive");
    const json::Value& protocols = value.find("protocols");
    tuning_.protocolCdnDisabled = protocols.find("cdn").find("disabled").asBool();
    tuning_.protocolRtmfpDisabled = protocols.find("rtmfp").find("disabled").asBool();
    tuning_.protocolWebsocketDisabled = protocols.find("websocket").find("disabled").asBool();
    tuning_.protocolWebrtcDisabled = protocols.find("webrtc").find("disabled").asBool();
}

void Context::ApplyRtmfpSelectorTuning(const json::Value& value) {
    if (value.isMember("maxPeers")) tuning_.p2pMaxPeers = value.find("maxPeers").asInt();
    if (value.isMember("urgentSize")) tuning_.p2pUrgentSize = value.find("urgentSize").asInt();
    if (value.isMember("fetchRate")) tuning_.p2pFetchRate = value.find("fetchRate").asDouble();
}

void Context::SetConnectedTime(Server server, int64_t micros) {
    switch (server) {
        case Server::kSelector: connections_.selectorConnectedTime = micros; break;
        case Server::kRtmfp: connections_.rtmfpServerConnectedTime = micros; break;
        case Server::kGather: connections_.gatherServerConnectedTime = micros; break;
        case Server::kTracker: connections_.trackerServerConnectedTime = micros; break;
    }
}

void Context::ResetP2pConnectedTimes() {
    connections_.rtmfpServerConnectedTime = 0;
    connections_.trackerServerConnectedTime = 0;
}

void Context::SetNodeCount(Transport transport, int32_t count) {
    switch (transport) {
        case Transport::kCdn: connections_.cdnTotalNodeCount = count; break;
        case Transport::kRtmfp: connections_.rtmfpTotalNodeCount = count; break;
        case Transport::kWebsocket: connections_.websocketTotalNodeCount = count; break;
    }
}

void Context::SetPeerId(Transport transport, const std::string& id) {
    if (transport == Transport::kRtmfp) {
        connections_.p2pPeerId = connections_.p2pRtmfpPeerId = id;
    } else if (transport == Transport::kWebsocket) {
        connections_.p2pWebsocketPeerId = id;
    }
}

void Context::NoteUpnpMapResult(bool success, int64_t completeTime, const std::string& address, int32_t outPort) {
    connections_.upnpMapSuccess = success;
    connections_.upnpMapCompleteTime = completeTime;
    if (!success) return;
    connections_.upnpMappedAddress = address;
    connections_.upnpMappedOutPort = outPort;
}

}  // namespace core::supernode
