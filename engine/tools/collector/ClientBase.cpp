#include "engine/tools/collector/ClientBase.h"

#include <random>

#include "engine/core/common/Clock.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/core/supernode/Url.h"
#include "engine/tools/collector/ReportClient.h"

namespace tools::collector {

namespace {

using Query = std::map<std::string, std::string>;
using core::supernode::MetaData;

void SetIfNotEmpty(Query& query, const char* key, const std::string& value) {
    if (!value.empty()) query[key] = value;
}

std::string Flag(bool on) { return on ? "1" : "0"; }

std::string Number(int64_t value) { return std::to_string(value); }

void AddNamedKeys(const ReportClient& client, Query& query) {
    const auto& environment = client.environment();
    const auto& context = client.context();
    const auto& settings = context.GetSettings();
    const auto& meta = client.meta();
    static std::mt19937 random{std::random_device{}()};
    query["time"] = Number(core::common::GetTickMicroseconds() / 1000000);
    query["nt"] = Number(environment.NetworkType());
    query["iipl"] = environment.GetLocalIps("*");
    query["dt"] = environment.GetSettings().deviceType;
    query["dos"] = environment.GetSettings().osType;
    query["gid"] = meta.GetOrigin().p2pGroupId;
    query["vf"] = context.VideoFormat();
    query["vt"] = settings.videoType;
    query["qos"] = Number(context.GetGeo().qos);
    query["rvnv"] = ReportClient::VersionText();
    query["dur"] = Number(meta.GetOrigin().type == MetaData::kTypeVod ? meta.GetHeader().totalDuration / 1000 : 0);
    query["sid"] = settings.streamId;
    query["p-rtc"] = Flag(!context.GetTuning().protocolWebrtcDisabled);
    query["cmfid"] = environment.GetSettings().moduleId;
    query["r"] = core::common::FormatString("0.%d", static_cast<int>(random() & 0x7fffffff));
    // The customer id of the play request; the channel name goes in "ch" only.
    SetIfNotEmpty(query, "custid", settings.custid);
    query["cid"] = settings.channelId;
    if (meta.GetOrigin().type == MetaData::kTypeVod)
        query["vs"] = Number(meta.GetHeader().totalTsLength + meta.GetHeader().totalEsLength);
}

void AddNumberedKeys(const ReportClient& client, Query& query) {
    const auto& environment = client.environment();
    const auto& context = client.context();
    const auto& settings = context.GetSettings();
    const auto& meta = client.meta();
    query["gID"] = meta.GetOrigin().p2pGroupId;
    query["vformat"] = context.VideoFormat();
    query["vtype"] = settings.videoType;
    query["package"] = environment.GetSettings().externalAppPackageName;
    query["ver"] = ReportClient::VersionText();
    if (meta.GetOrigin().type != MetaData::kTypeLive) query["gdur"] = Number(meta.GetHeader().totalDuration / 1000);
    query["streamid"] = settings.streamId;
    query["rvnid"] = environment.GetSettings().moduleId;
    SetIfNotEmpty(query, "ch", settings.t3partyAppChannel);
    SetIfNotEmpty(query, "custid", settings.custid);
}

}  // namespace

void ClientBase::buildParams(ReportClient& client, core::supernode::Url& url) const {
    const auto& environment = client.environment();
    const auto& context = client.context();
    const auto& settings = context.GetSettings();
    Query& query = url.query;
    query["p2p"] = Flag(environment.P2pEnabled());
    query["type"] = settings.playType;
    query["termid"] = Number(settings.terminalType);
    query["platid"] = settings.platformId;
    query["splatid"] = settings.subPlatformId;
    query["geo"] = context.GetGeo().geo;
    query["appid"] = environment.GetSettings().externalAppId;
    query["p-rtmfp"] = Flag(!context.GetTuning().protocolRtmfpDisabled);
    query["p-rvn"] = Flag(!context.GetTuning().protocolWebsocketDisabled);
    query["rvnport"] = Number(environment.HlsServerPort());
    SetIfNotEmpty(query, "p1", settings.addtionalParam1);
    SetIfNotEmpty(query, "p2", settings.addtionalParam2);
    SetIfNotEmpty(query, "p3", settings.addtionalParam3);
    SetIfNotEmpty(query, "uuid", settings.appUuid);
    if (client.namedReports()) {
        AddNamedKeys(client, query);
    } else {
        AddNumberedKeys(client, query);
    }
}

}  // namespace tools::collector
