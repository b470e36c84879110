// The report routes ("/report/common", "/report/traffic"), the support
// information document and "/support/state".
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/core/supernode/Url.h"
#include "engine/entrance/HlsServer.h"
#include "engine/entrance/LogPipe.h"
#include "engine/entrance/MainService.h"
#include "engine/entrance/SystemSnapshot.h"
#include "engine/logic/base/Manager.h"
#include "engine/tools/collector/ReportClient.h"
#include "engine/tools/collector/SupportSession.h"

namespace core::entrance {

using supernode::HttpConnection;

namespace {

// A missing key gives 0, and so does text ToInt cannot read, since 0 is passed as its fallback.
// Flags tested with ">= 1" are thus off unless the query turns them on.
int IntParam(const HttpConnection& connection, const char* key) {
    const auto found = connection.GetRequest().params.find(key);
    return found == connection.GetRequest().params.end() ? 0 : common::ToInt(found->second, 0);
}

// Shared by the common report and the support document, so both describe the engine with the same
// "module" members.
void FillModule(json::Value& module) {
    module["version"] = common::FormatString("%d.%d.%d", supernode::kEngineVersionMajor, supernode::kEngineVersionMinor,
                                             supernode::kEngineVersionPatch);
    module["buildTime"] = MainService::kBuildStamp;
}

// The version gate of both report routes; true when it answered.
bool RefuseOldVersion(HlsServer& server, HttpConnection& connection, json::Value& reply) {
    // A request without "rvn" counts as version 0 and is refused. Only reply is filled in here;
    // sending it is left to the route, which does so for refusals and successes alike.
    if (IntParam(connection, "rvn") >= 1) return false;
    reply["errorcode"] = "-1";
    reply["info"] = "Version is not supported";
    return true;
}

std::string Text(const json::Value& value) { return value.asString(); }
std::string Decimal(const json::Value& value) { return std::to_string(value.asInt64()); }
std::string Long(const json::Value& value) { return std::to_string(value.asInt64()); }
// Folds every negative count into "-1", while zero remains a real value: -7 gives "-1", 0 gives
// "0" and 12 gives "12".
std::string Average(const json::Value& value) {
    const int count = value.asInt();
    return count < 0 ? std::string("-1") : std::to_string(count);
}
std::string Flag(bool on) { return on ? "1" : "0"; }

// The channel's traffic flattened into the query the collector takes.
std::string TrafficQuery(const json::Value& channel, const supernode::Enviroment& environment) {
    // Traffic counters and playback context are separate objects under the channel; t and c refer
    // to them for the whole function, and a few values below come from the channel itself.
    const json::Value& t = channel.find("reportTraffic");
    const json::Value& c = channel.find("context");
    supernode::Url url;
    auto& q = url.query;
    q["play"] = Flag(t.find("playing").asBool());
    q["csize"] = Decimal(t.find("downloadSizeFromCdn"));
    q["dsize"] = Decimal(t.find("downloadSizeByRtmfpFromPc"));
    q["tsize"] = Decimal(t.find("downloadSizeByRtmfpFromTv"));
    q["bsize"] = Decimal(t.find("downloadSizeByRtmfpFromBox"));
    q["msize"] = Decimal(t.find("downloadSizeByRtmfpFromMobile"));
    q["dnode"] = Average(t.find("avgRtmfpSessions"));
    q["lnode"] = Average(t.find("avgRtmfpNodes"));
    q["up-rtmfp"] = Decimal(t.find("uploadSizeByRtmfp"));
    q["up-rvn"] = Decimal(t.find("uploadSizeByWebsocket"));
    q["up-rtc"] = Decimal(t.find("uploadSizeByWebrtc"));
    q["dsize-rvn"] = Decimal(t.find("downloadSizeByWebsocketFromPc"));
    q["tsize-rvn"] = Decimal(t.find("downloadSizeByWebsocketFromTv"));
    q["bsize-rvn"] = Decimal(t.find("downloadSizeByWebsocketFromBox"));
    q["msize-rvn"] = Decimal(t.find("downloadSizeByWebsocketFromMobile"));
    q["lsize-rvn"] = Decimal(t.find("downloadSizeByLocalCache"));
    q["dnode-rvn"] = Average(t.find("avgWebSocketSessions"));
    q["lnode-rvn"] = Average(t.find("avgWebSocketNodes"));
    q["dsize-rtc"] = Decimal(t.find("downloadSizeByWebrtcFromPc"));
    q["tsize-rtc"] = Decimal(t.find("downloadSizeByWebrtcFromTv"));
    q["bsize-rtc"] = Decimal(t.find("downloadSizeByWebrtcFromBox"));
    q["msize-rtc"] = Decimal(t.find("downloadSizeByWebrtcFromMobile"));
    q["dnode-rtc"] = Average(t.find("avgWebrtcSessions"));
    q["lnode-rtc"] = Average(t.find("avgWebrtcNodes"));
    q["wsip"] = Text(t.find("trackerServerIp"));
    q["wsport"] = Decimal(t.find("trackerServerPort"));
    // Sent as empty values so that the keys are present, unlike the optional ones further down,
    // which are left out when empty.
    q["wrip"] = "";
    q["wrport"] = "";
    q["rip"] = Text(t.find("rtmfpServerIp"));
    q["rport"] = Decimal(t.find("rtmfpServerPort"));
    // Three states in one digit: "0" when the WebSocket protocol is disabled, whatever the mapping
    // did, "1" when the port mapping succeeded, and "2" when it did not.
    q["upnp"] = c.find("protocolWebsocketDisabled").asBool() ? "0" : c.find("upnpMapSuccess").asBool() ? "1" : "2";
    q["chk0"] = Decimal(t.find("checksumSuccessCount"));
    q["chk1"] = Decimal(t.find("checksumErrorsByUnknown"));
    q["chk2"] = Decimal(t.find("checksumErrorsByCdn"));
    q["chk3"] = Decimal(t.find("checksumErrorsByRtmfp"));
    // A constant keeps the numbered series without a gap; no counter of the channel feeds it.
    q["chk4"] = "0";
    q["chk5"] = Decimal(t.find("checksumErrorsByWebsocket"));
    q["p2p"] = Flag(environment.P2pEnabled());
    q["gid"] = Text(channel.find("p2pGroupId"));
    // Integer division by 1000 drops the remainder: 4999 is sent as "4" and 999 as "0".
    q["bul"] = std::to_string(channel.find("downloadedDurationFromUrgent").asInt64() / 1000);
    q["cabl"] = std::to_string(channel.find("canBufferedLength").asInt64() / 1000);
    q["qos"] = Decimal(c.find("qos"));
    q["ver"] = tools::collector::ReportClient::VersionText();
    q["type"] = Text(c.find("playType"));
    q["termid"] = Decimal(c.find("terminalType"));
    q["platid"] = Text(c.find("platformId"));
    q["splatid"] = Text(c.find("subPlatformId"));
    q["vt"] = Text(c.find("videoType"));
    q["vf"] = Text(c.find("videoFormat"));
    q["geo"] = Text(c.find("geo"));
    // A channel whose own "videoType" is 1 reports no duration; any other sends the total divided
    // by 1000, so 5400500 gives "5400". This member is the channel's, not the context's of the
    // same name that fills "vt".
    q["dur"] =
        channel.find("videoType").asInt() == 1 ? "0" : std::to_string(channel.find("totalDuration").asInt64() / 1000);
    // These three describe the host application and come from the engine's settings, so they are
    // the same for every channel.
    q["appid"] = environment.GetSettings().externalAppId;
    q["cmfid"] = environment.GetSettings().moduleId;
    q["package"] = environment.GetSettings().externalAppPackageName;
    q["sid"] = Text(c.find("streamId"));
    // The context stores "disabled" flags while the query tells what is enabled, hence the
    // negation: a disabled protocol is sent as "0".
    q["p-rtmfp"] = Flag(!c.find("protocolRtmfpDisabled").asBool());
    q["p-rvn"] = Flag(!c.find("protocolWebsocketDisabled").asBool());
    q["p-rtc"] = Flag(!c.find("protocolWebrtcDisabled").asBool());
    q["rvnport"] = std::to_string(environment.HlsServerPort());
    q["lcsize"] = Long(t.find("discardedFromCdn"));
    q["lpsize"] = Long(t.find("discardedFromP2P"));
    q["iipl"] = environment.GetLocalIps("*");
    // Optional values: a key appears only when its member has text. The member names are lookup
    // keys and must keep this exact spelling to match what the context holds.
    for (const auto& [key, member] : {std::pair<const char*, const char*>{"p1", "addtionalParam1"},
                                      {"p2", "addtionalParam2"},
                                      {"p3", "addtionalParam3"},
                                      {"uuid", "appUuid"},
                                      {"custid", "t3partyAppChannel"}}) {
        const std::string value = Text(c.find(member));
        if (!value.empty()) q[key] = value;
    }
    const std::string query = url.QueryString();
    // The first character is cut off so that the caller can append the text to an address of its
    // own. The test for empty matters, because substr(1) on an empty string throws.
    return query.empty() ? query : query.substr(1);
}

}  // namespace

// Describes the whole engine: module, system, environment and the traffic of the channel. A
// refused version skips all of the gathering but still goes out through the same compressed JSON
// reply.
bool HlsServer::ServeReportCommon(HttpConnection* connection) {
    json::Value reply(json::objectValue);
    if (!RefuseOldVersion(*this, *connection, reply)) {
        json::Value params;
        QueryToJson(*connection, params);
        FillModule(reply["module"]);
        // The refresh is told whether process details are wanted, and comes before Fill so that
        // the document is written from the refreshed snapshot.
        system_->Refresh(params.find("needCurrentProcess").asBool() || params.find("needProcessList").asBool());
        system_->Fill(params, moduleStartTime, autoActive, reply["system"]);
        environment_.ToJson(reply["enviroment"]);
        // The result is not looked at: the rest of the document is useful without a channel, so
        // the code stays "0" either way. The traffic route, which is about one channel, treats it
        // as an error.
        manager_->TrafficReport(params, PlayUrlOf(*connection), reply);
        reply["errorcode"] = "0";
        reply["info"] = "success";
    }
    connection->SetCompress(true);
    // "styled=1" in the query sets the last argument; it is read from the connection, because
    // params exists only inside the block above.
    SendJson(connection, reply, kJsonUtf8, IntParam(*connection, "styled") >= 1);
    return true;
}

// Reports one channel, with its traffic also flattened into "reportUrl". Errors are told in
// "errorcode" within the JSON document, for a refused version as for an unknown channel.
bool HlsServer::ServeReportTraffic(HttpConnection* connection) {
    json::Value reply(json::objectValue);
    if (!RefuseOldVersion(*this, *connection, reply)) {
        json::Value params;
        QueryToJson(*connection, params);
        // Set after the query has been copied, so it replaces any "fromTraffic" the client sent;
        // it lets TrafficReport tell this route from the common report.
        params["fromTraffic"] = 1;
        const std::string url = PlayUrlOf(*connection);
        if (!manager_->TrafficReport(params, url, reply)) {
            reply["errorcode"] = "-1";
            reply["info"] = common::FormatString("channel not found, url(%s)", url.c_str());
        } else {
            json::Value& channel = reply["channel"];
            // Has to precede the removals below: TrafficQuery reads "context" and each of the five
            // members that may be dropped.
            channel["reportUrl"] = TrafficQuery(channel, environment_);
            // The raw counters are already contained in "reportUrl", so they are repeated as JSON
            // only for a client that asks with "traffic".
            if (!params.find("traffic").asBool()) {
                for (const char* member : {"reportTraffic", "canBufferedLength", "downloadedDurationFromUrgent",
                                           "p2pGroupId", "totalDuration"}) {
                    channel.removeMember(member);
                }
            }
            if (!params.find("context").asBool()) channel.removeMember("context");
            reply["errorcode"] = "0";
            reply["info"] = "success";
        }
    }
    connection->SetCompress(true);
    SendJson(connection, reply, kJsonUtf8, IntParam(*connection, "styled") >= 1);
    return true;
}

// Gathers the support document into out, under the same "module", "system" and "enviroment" keys
// as the common report, adding support state, channels and, on request, log records. This function
// touches newestTime only by passing it to the log query, so without logs the caller's value
// stands.
void HlsServer::collectSupportInfo(const json::Value& params, json::Value& out, int64_t& newestTime) {
    FillModule(out["module"]);
    system_->Fill(params, moduleStartTime, autoActive, out["system"]);
    environment_.ToJson(out["enviroment"]);
    supportSession_->getState(out["support"]);
    manager_->ToJson(params, out);
    // Logs need both the request and a log pipe; when either is lacking, out gets no "logs" member
    // from here.
    if (params.find("needLogPipe").asBool() && logPipe_) {
        // Raises a zero or negative limit to 1, so 0 and -5 both ask for one record while 200
        // stays 200.
        const int limit = std::max(1, params.find("logPipeLimit").asInt());
        json::Value& logs = out["logs"];
        logs = json::Value(json::arrayValue);
        // The query continues from the id and time the client passes, and hands back the newest
        // time through newestTime for the next round.
        logPipe_->QueryRecords(params.find("logPipeId").asInt64(), params.find("logPipeTime").asInt64(),
                               static_cast<uint32_t>(params.find("logPipeLevel").asInt64()),
                               params.find("logPipeTags").asString(), params.find("logPipeFilter").asString(), limit,
                               newestTime, logs);
    }
}

// Sends the support session's state alone, with no version gate and none of the system data.
bool HlsServer::ServeSupportState(HttpConnection* connection) {
    json::Value reply;
    supportSession_->getState(reply);
    SendJson(connection, reply, kJsonUtf8);
    return true;
}

}  // namespace core::entrance
