// The state routes ("/state/...") and "/control/params".
#include <functional>

#include "engine/core/common/Base64.h"
#include "engine/core/common/Clock.h"
#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/TimeFormat.h"
#include "engine/core/json/FastWriter.h"
#include "engine/core/json/Reader.h"
#include "engine/core/json/StyledWriter.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/entrance/HlsServer.h"
#include "engine/entrance/MainService.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/Manager.h"
#include "engine/logic/download/HttpManager.h"

namespace core::entrance {

using namespace core::common::log_names;
using common::Log;
using supernode::HttpConnection;

namespace {

// Its lines still name the class by the folder it grew up in.
constexpr LogScope kHlsServerStateRoutesLog{"core::supernode::HlsServer"};

// A missing parameter and an empty one look the same to the caller; where the difference matters,
// as with seekpos, the map is asked directly.
std::string ParamOf(const HttpConnection& connection, const char* key) {
    const auto found = connection.GetRequest().params.find(key);
    return found == connection.GetRequest().params.end() ? std::string() : found->second;
}

std::string ModuleVersion() {
    return common::FormatString("%d.%d.%d", supernode::kEngineVersionMajor, supernode::kEngineVersionMinor,
                                supernode::kEngineVersionPatch);
}

// "true" is true, else any non-zero number.
bool SwitchValue(const std::string& text) { return text == "true" || common::ToInt(text, 0) != 0; }

}  // namespace

// The HTTP status is always 200, so a route that fails in its own terms has to say so in the body,
// as errorCode does for the control route.
void HlsServer::SendJson(HttpConnection* connection, const json::Value& reply, const char* contentType, bool styled) {
    const std::string body = styled ? json::StyledWriter().write(reply) : json::FastWriter().write(reply);
    connection->SendResponse(200, "OK", contentType, body);
}

bool HlsServer::ServeStateOk(HttpConnection* connection) {
    connection->SendResponse(200, "OK", "text/plain", "OK");
    return true;
}

// Answers with a 404 but still returns true like the other routes, because the connection has been
// given its response. The list and resource routes share this answer.
bool HlsServer::ServeStateAll(HttpConnection* connection) {
    connection->SendResponse(404, "NOT FOUND", "text/plain", "NOT FOUND");
    return true;
}

bool HlsServer::ServeStateList(HttpConnection* connection) { return ServeStateAll(connection); }

bool HlsServer::ServeStateResource(HttpConnection* connection) { return ServeStateAll(connection); }

// A fixed reply that reads no setting; it is the one route here that asks for the styled writer.
bool HlsServer::ServeStateConfig(HttpConnection* connection) {
    json::Value reply(json::objectValue);
    json::Value& state = reply["state"];
    state["type"] = "config";
    state["config"]["running"]["disable_proxy"] = false;
    SendJson(connection, reply, kJsonUtf8, true);
    return true;
}

// The rvn parameter picks the form of the reply: 1 or more gives the support information, while a
// missing, unreadable or lower value gives the older "current" form with version, times and the
// manager's global state.
bool HlsServer::ServeStateCurrent(HttpConnection* connection) {
    json::Value params;
    QueryToJson(*connection, params);
    json::Value reply(json::objectValue);
    if (common::ToInt(ParamOf(*connection, "rvn"), 0) >= 1) {
        // Needed for the call only; the value it returns isn't used in this reply.
        int64_t newestTime = 0;
        collectSupportInfo(params, reply, newestTime);
    } else {
        json::Value& state = reply["state"];
        state["type"] = "current";
        json::Value& app = state["app"];
        const int64_t now = common::GetSystemTimeMicroseconds() / 1000000;
        const int64_t bootTime = common::GetBootTime();
        // Without a boot time the running time is shown as zero, not as the time since 1970.
        const int64_t sinceBoot = bootTime > 0 ? now - bootTime : 0;
        app["version"] = ModuleVersion();
        app["start_time"] = common::FormatLocalTime(bootTime);
        app["current_time"] = common::FormatLocalTime(now);
        app["real_start_time"] = common::FormatLocalTime(moduleStartTime);
        // 3725 seconds become "01:02:05.0". Hours aren't wrapped into days, so 90000 seconds give
        // "25:00:00.0"; the last digit is always 0, as the times here are whole seconds.
        app["running_time"] =
            common::FormatString("%02d:%02d:%02d.%d", static_cast<int>(sinceBoot / 3600),
                                 static_cast<int>(sinceBoot / 60 % 60), static_cast<int>(sinceBoot % 60), 0);
        // Adds to the same state object, next to the type and app written above.
        manager_->GlobalToJson(state);
    }
    // Has to come before SendJson, which sends the response right away.
    connection->SetCompress(true);
    SendJson(connection, reply, kJsonUtf8);
    return true;
}

bool HlsServer::ServeStateDownloads(HttpConnection* connection) {
    // The application's download wrapper reads the list as XML.
    if (ParamOf(*connection, "format") == "xml") {
        connection->SendResponse(200, "OK", "text/xml; charset=utf-8", downloads_->ToXml());
        return true;
    }
    json::Value reply(json::objectValue);
    reply["module"]["version"] = ModuleVersion();
    reply["module"]["buildTime"] = MainService::kBuildStamp;
    // The clock gives microseconds, the reply carries whole seconds.
    reply["module"]["currentTime"] = json::Int64Value(common::GetSystemTimeMicroseconds() / 1000000);
    reply["state"]["type"] = "downloads";
    downloads_->ToJson(reply["state"]["resources"]);
    reply["errorCode"] = 0;
    SendJson(connection, reply, kJsonUtf8);
    return true;
}

// Reports one channel's play state and can also move its position. The channel must already exist:
// unlike the slice route, this one doesn't open it from the URL.
bool HlsServer::ServeStatePlay(HttpConnection* connection) {
    const std::string url = PlayUrlOf(*connection);
    std::shared_ptr<logic::base::Channel> channel = manager_->FindChannelByUrl(url);
    // The URL is tried as it came first, and only when no channel matches is it taken as Base64.
    if (!channel) channel = manager_->FindChannelByUrl(common::Base64Decode(url));
    if (!channel) {
        connection->SendResponse(404, "Channel Not Found", "", "");
        return true;
    }
    channel->Activate(true);
    json::Value params;
    QueryToJson(*connection, params);
    json::Value reply(json::objectValue);
    // The older form puts the state under state.resource and ignores seekpos. The newer one, for
    // rvn of 1 or more, puts it under data with an errorCode and accepts a seek.
    if (common::ToInt(ParamOf(*connection, "rvn"), 0) < 1) {
        reply["state"]["type"] = "play";
        channel->PlayStateToJson(params, reply["state"]["resource"]);
    } else {
        reply["errorCode"] = 0;
        channel->StateToJson(params, reply["data"]);
        if (connection->GetRequest().params.count("seekpos") != 0) {
            // seekpos is in seconds and may have a fraction: "12.5" becomes 12500 ms, and text
            // that isn't a number falls back to 0. The state was written before the seek, so the
            // reply shows the channel as it was before the move.
            const int64_t milliseconds =
                static_cast<int64_t>(common::ToDouble(ParamOf(*connection, "seekpos"), 0) * 1000);
            kHlsServerStateRoutesLog(kLogInfo, "Seek player position to (%ld ms) by state/play, channel(%s)",
                                     static_cast<long>(milliseconds), channel->id.c_str());
            channel->Seek(milliseconds);
        }
    }
    SendJson(connection, reply, "application/json");
    return true;
}

namespace {

// What the rows of the control table work on: each applies its text and
// writes the value now in force into the reply, or leaves an error.
struct ControlContext {
    // The three references belong to the request being served, so a context must not be kept after
    // ServeControlParams returns.
    HlsServer& server;
    supernode::Enviroment& environment;
    json::Value& reply;
    // There is room for one error: a later row that fails replaces the code and details of an
    // earlier one.
    int32_t errorCode = 0;
    std::string errorDetails;
};

using ControlSetter = std::function<void(ControlContext&, const std::string& key, const std::string& text)>;

// The environment's settings the table changes, each by its getter and setter.
using EnvFlagGetter = bool (supernode::Enviroment::*)() const;
using EnvFlagSetter = void (supernode::Enviroment::*)(bool);
using EnvTextGetter = const std::string& (supernode::Enviroment::*)() const;
using EnvTextSetter = void (supernode::Enviroment::*)(const std::string&);
using EnvJsonSetter = void (supernode::Enviroment::*)(const json::Value&);

// The returned function is stored in the table and gets its environment from the context at each
// call. It answers with the getter's value, not the text, so the caller sees what is really in
// force: "true" and "2" switch on, "0" and "on" switch off.
ControlSetter SwitchSetter(EnvFlagGetter get, EnvFlagSetter set) {
    return [get, set](ControlContext& c, const std::string& key, const std::string& text) {
        (c.environment.*set)(SwitchValue(text));
        c.reply[key] = (c.environment.*get)();
    };
}

// True only for the text "1".
ControlSetter OneSetter(EnvFlagGetter get, EnvFlagSetter set) {
    // Stricter than SwitchSetter: here "true" and "2" both switch the flag off.
    return [get, set](ControlContext& c, const std::string& key, const std::string& text) {
        (c.environment.*set)(text == "1");
        c.reply[key] = (c.environment.*get)();
    };
}

// The text goes to the setter unchecked, an empty one included; what the getter then returns goes
// into the reply.
ControlSetter TextSetter(EnvTextGetter get, EnvTextSetter set) {
    return [get, set](ControlContext& c, const std::string& key, const std::string& text) {
        (c.environment.*set)(text);
        c.reply[key] = (c.environment.*get)();
    };
}

// Keeps the pointer in what, not a copy, so it has to outlive the table; the rows below pass
// string literals.
ControlSetter JsonSetter(EnvJsonSetter set, const char* what) {
    return [set, what](ControlContext& c, const std::string& key, const std::string& text) {
        json::Value parsed;
        json::Reader reader;
        if (!reader.parse(text, parsed)) {
            // Text that doesn't parse leaves the setting as it was and adds no value for this key
            // to the reply, only the error.
            c.errorCode = 2;
            c.errorDetails = common::FormatString("Parse custom %s json parameters failed: ", what) +
                             reader.getFormatedErrorMessages();
            return;
        }
        (c.environment.*set)(parsed);
        // There is no getter for these settings, so the parsed value itself is sent back.
        c.reply[key] = parsed;
    };
}

// Built on the first call and shared by all later ones. The rows hold no server or request, only
// functions that get both through the context.
const std::map<std::string, ControlSetter>& ControlTable() {
    using E = supernode::Enviroment;
    static const std::map<std::string, ControlSetter> table = [] {
        std::map<std::string, ControlSetter> rows;
        const ControlSetter networkType = [](ControlContext& c, const std::string& key, const std::string& text) {
            const int32_t type = common::ToInt(text, 0);
            // Goes through the server and not straight to the environment as most rows do. Text
            // that isn't a number counts as type 0.
            c.server.OnNetworkTypeChanged(type);
            c.reply[key] = type;
        };
        // Two keys for one setter: the chained assignment stores a copy under each name, and the
        // reply uses the name that was sent. Several rows below do the same.
        rows["enviroment.networkType"] = rows["set_net_type"] = networkType;
        rows["enviroment.p2pEnabled"] = rows["downloader.enable_pp"] = SwitchSetter(&E::P2pEnabled, &E::SetP2pEnabled);
        rows["enviroment.p2pUploadEnabled"] = SwitchSetter(&E::P2pUploadEnabled, &E::SetP2pUploadEnabled);
        rows["enviroment.globalProxyUrl"] =
            rows["network.proxy"] = [](ControlContext& c, const std::string& key, const std::string& text) {
                c.environment.SetGlobalProxyUrl(text);
                c.reply[key] = c.environment.GlobalProxyUrl();
            };
        rows["enviroment.defaultGslbTss"] = rows["gslb.tss"] = TextSetter(&E::DefaultGslbTss, &E::SetDefaultGslbTss);
        rows["enviroment.defaultGslbM3v"] = rows["gslb.m3v"] = TextSetter(&E::DefaultGslbM3v, &E::SetDefaultGslbM3v);
        rows["enviroment.downloadParallelCount"] = [](ControlContext& c, const std::string& key,
                                                      const std::string& text) {
            const int32_t count = common::ToInt(text, 0);
            // At least one download is always allowed: "0", "-3" and text that isn't a number all
            // give 1.
            c.environment.SetDownloadParallelCount(count < 1 ? 1 : count);
            c.reply[key] = c.environment.DownloadParallelCount();
        };
        rows["enviroment.downloadSaveMetaStateInterval"] = [](ControlContext& c, const std::string& key,
                                                              const std::string& text) {
            const int32_t seconds = common::ToInt(text, 0);
            // Anything below 1 gives 30 and not the lowest valid value: "0" sets 30 seconds, "1"
            // sets 1.
            c.environment.SetDownloadSaveMetaStateInterval(seconds < 1 ? 30 : seconds);
            c.reply[key] = c.environment.DownloadSaveMetaStateInterval();
        };
        rows["enviroment.customContextParams"] = JsonSetter(&E::SetCustomContextParams, "context");
        rows["enviroment.customMediaParams"] = JsonSetter(&E::SetCustomMediaParams, "media");
        rows["hls.notifyMaxSleepTime"] = [](ControlContext& c, const std::string& key, const std::string& text) {
            int64_t micros = 0;
            // The limits are microseconds and are excluded themselves: 90000000 (90 s) is
            // accepted, 60000000 is not. A refused value raises no error; the reply just shows the
            // timeout still in force. CheckWaitingTimeouts uses it for closing idle connections
            // and starting far downloads.
            if (common::ParseDecimal64(text, micros) && micros > 60000000 && micros < 300000000) {
                c.server.notifyTimeout = micros;
            }
            c.reply[key] = json::Value(static_cast<json::Int64>(c.server.notifyTimeout));
        };
        rows["enviroment.specialPlayerTimeOffset"] = [](ControlContext& c, const std::string& key,
                                                        const std::string& text) {
            c.environment.SetSpecialPlayerTimeOffset(common::ToInt(text, 0));
            c.reply[key] = c.environment.SpecialPlayerTimeOffset();
        };
        rows["enviroment.downloadSpeedRatio"] = [](ControlContext& c, const std::string& key, const std::string& text) {
            // Empty text sets -1.0, while text that isn't a number sets 0, so the two aren't the
            // same to the environment.
            c.environment.SetDownloadSpeedRatio(text.empty() ? -1.0 : common::ToDouble(text, 0));
            c.reply[key] = c.environment.DownloadSpeedRatio();
        };
        // For this and the other OneSetter rows only the text "1" switches the flag on; any other
        // text switches it off.
        rows["enviroment.protocolCdnDisabled"] = OneSetter(&E::ProtocolCdnDisabled, &E::SetProtocolCdnDisabled);
        rows["enviroment.protocolRtmfpDisabled"] = OneSetter(&E::ProtocolRtmfpDisabled, &E::SetProtocolRtmfpDisabled);
        rows["enviroment.protocolWebsocketDisabled"] =
            OneSetter(&E::ProtocolWebsocketDisabled, &E::SetProtocolWebsocketDisabled);
        rows["enviroment.protocolWebrtcDisabled"] =
            OneSetter(&E::ProtocolWebrtcDisabled, &E::SetProtocolWebrtcDisabled);
        rows["enviroment.liveStorageMemoryOnly"] = OneSetter(&E::LiveStorageMemoryOnly, &E::SetLiveStorageMemoryOnly);
        rows["enviroment.vodStorageMemoryOnly"] = OneSetter(&E::VodStorageMemoryOnly, &E::SetVodStorageMemoryOnly);
        rows["log.level"] = [](ControlContext& c, const std::string& key, const std::string& text) {
            Log* log = Log::Instance();
            // The current mask is the fallback, so unreadable text changes nothing. The log type
            // below works the same way.
            log->SetLevelMask(common::ToUInt(text, log->GetLevelMask()));
            c.reply[key] = static_cast<json::UInt>(log->GetLevelMask());
        };
        rows["log.type"] = [](ControlContext& c, const std::string& key, const std::string& text) {
            Log* log = Log::Instance();
            log->SetLogType(common::ToUInt(text, log->GetLogType()));
            c.reply[key] = static_cast<json::UInt>(log->GetLogType());
        };
        return rows;
    }();
    return table;
}

}  // namespace

// Applies each query parameter through its row in the table and collects the values in force in
// one reply. A failure doesn't stop the run or undo earlier settings, so some keys may have taken
// effect although the reply carries an error.
bool HlsServer::ServeControlParams(HttpConnection* connection) {
    json::Value reply(json::objectValue);
    ControlContext context{*this, environment_, reply, 0, ""};
    const auto& table = ControlTable();
    // The query map keeps its keys in byte order: settings apply in that order.
    for (const auto& [key, text] : connection->GetRequest().params) {
        const auto row = table.find(key);
        if (row == table.end()) {
            // An unknown key is noted and skipped. If the JSON of an earlier key failed with code
            // 2, this 20 replaces it in the reply.
            context.errorCode = 20;
            context.errorDetails = common::FormatString("Key(%s) not supported yet", key.c_str());
            continue;
        }
        row->second(context, key, text);
    }
    // Written after the loop, so both fields are there on success too, with 0 and an empty text.
    reply["errorCode"] = context.errorCode;
    reply["errorDetails"] = context.errorDetails;
    // Called once after all the settings have been applied, and also when some of them failed,
    // since the others are in force by then.
    manager_->UpdateChannelParams(json::Value(json::objectValue));
    SendJson(connection, reply, kJsonUtf8);
    return true;
}

}  // namespace core::entrance
