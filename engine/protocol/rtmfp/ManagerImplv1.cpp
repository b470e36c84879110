#include "engine/protocol/rtmfp/ManagerImplv1.h"

#include <algorithm>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/core/supernode/Url.h"
#include "engine/protocol/base/EventListener.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/rtmfp/Manager.h"

namespace protocol::rtmfp {

using core::supernode::Context;

using core::common::GetTickMicroseconds;
using namespace core::common::log_names;
using core::supernode::HttpDownloader;

namespace {

constexpr core::common::LogScope kManagerImplv1Log{"protocol::rtmfp::ManagerImplv1"};
constexpr int kLoggedBodyLength = 128;

}  // namespace

ManagerImplv1::ManagerImplv1(Manager& owner) : ManagerImpl(owner), timer(owner.ioService) {}

ManagerImplv1::~ManagerImplv1() {
    timer.Cancel();
    if (download) download->Stop();
}

bool ManagerImplv1::init() {
    if (!ManagerImpl::init()) return false;
    if (owner.state != Manager::kStateIdle) LogOperationFailure("init");
    heartbeat_interval = kDefaultHeartbeatInterval;
    const core::supernode::Context& context = owner.context();
    const auto& connections = context.GetConnections();
    if (!connections.rtmfpServerHost.empty() && !connections.gatherServerHost.empty()) {
        kManagerImplv1Log(kLogTrace, "Info from selector has avaiable: [%s, %s]", connections.rtmfpServerHost.c_str(),
                          connections.gatherServerHost.c_str());
        rtmfp_server = connections.rtmfpServerHost;
        gather_host = connections.gatherServerHost;
        heartbeat_interval =
            std::max<uint32_t>(kDefaultHeartbeatInterval,
                               static_cast<uint32_t>(std::max(context.GetTuning().p2pHeartbeatInterval, 0)) * 1000);
        owner.state = Manager::kStateConnecting;
    } else {
        selector_host = !connections.selectorServerHost.empty()
                            ? connections.selectorServerHost
                            : owner.pool->GetEnvironment().GetServiceHost(core::supernode::Enviroment::kSelectorHost);
    }
    request_time = GetTickMicroseconds();
    dispatch_task();
    return true;
}

std::string ManagerImplv1::SelectorUrl() const {
    core::supernode::Url url;
    url.Parse("http://" + selector_host + "/query");
    url.query["module"] = "rvn";
    url.query["groupId"] = owner.meta().GetOrigin().p2pGroupId;
    url.query["type"] = owner.context().GetSettings().playType;
    url.query["version"] = owner.context().GetSettings().moduleVersion;
    return url.ToString();
}

std::string ManagerImplv1::HeartbeatUrl() const {
    const core::supernode::Context& context = owner.context();
    const auto& geo = context.GetGeo();
    core::supernode::Url url;
    url.Parse("http://" + gather_host + "/heartBeat");
    auto& query = url.query;
    query["module"] = "rvn";
    query["tid"] = "1";
    query["ver"] = context.GetSettings().playType + "." + context.GetSettings().moduleVersion;
    query["groupId"] = owner.meta().GetOrigin().p2pGroupId;
    query["peerId"] = owner.idText;
    query["rtmfpId"] = rtmfp_server;
    query["ispId"] = std::to_string(geo.geoIsp);
    query["pos"] = std::to_string(context.PlayingPosition());
    query["neighbors"] = std::to_string(fixed_sessions.size());
    query["arealevel1"] = geo.geoCountry;
    query["arealevel2"] = std::to_string(geo.geoProvince);
    query["arealevel3"] = std::to_string(geo.geoCity);
    const int64_t wanted = static_cast<int64_t>(MaxPeers()) - static_cast<int64_t>(fixed_sessions.size());
    if (wanted <= 0) {
        query["query"] = "0";
    } else {
        query["query"] = "1";
        query["expect"] = std::to_string(2 * wanted);
    }
    return url.ToString();
}

void ManagerImplv1::dispatch_task() {
    if (download) download->Stop();
    download = std::make_shared<HttpDownloader>(owner.ioService, this);
    std::string url;
    switch (owner.state) {
        case Manager::kStateIdle: url = SelectorUrl(); break;
        case Manager::kStateConnecting:
            if (!run_server(rtmfp_server.c_str())) {
                owner.state = Manager::kStateFailed;
                if (owner.listener) owner.listener->onProtocolManagerOpen(&owner, -1);
            }
            return;
        case Manager::kStateOpen: url = HeartbeatUrl(); break;
        default: kManagerImplv1Log(kLogTrace, "Dispatch task called under unexpected state: %d", owner.state); return;
    }
    kManagerImplv1Log(kLogTrace, "Request with url: %s", url.c_str());
    download->SetLogLabels(owner.ChannelId(), owner.ChannelId());
    const auto starting = download;
    starting->Start(url, false);
}

void ManagerImplv1::schedule_task(int64_t delay) {
    scheduled_delay = std::max(delay, kMinDelay);
    ArmDiscoveryWait(timer, scheduled_delay, [](ManagerImpl& variant) {
        if (auto* v1 = dynamic_cast<ManagerImplv1*>(&variant)) v1->on_task_timer();
    });
}

void ManagerImplv1::on_task_timer() { dispatch_task(); }

bool ManagerImplv1::handle_result(int code) {
    kManagerImplv1Log(kLogTrace, "resp parsing return %d", code);
    switch (code) {
        case kDone: return true;
        case kAgainNow: schedule_task(kMinDelay); return false;
        case kFailed:
            fail_count += 1;
            schedule_task(std::min<int64_t>(static_cast<int64_t>(fail_count) * kFailureDelayStep, kMaxDelay));
            return false;
        case kRefused: schedule_task(kMaxDelay); return false;
        default: throw StopTask();
    }
}

void ManagerImplv1::OnHttpComplete(HttpDownloader* completed) {
    if (completed != download.get()) {
        kManagerImplv1Log(kLogTrace, "Expired http complete for channel(%s), ignore", owner.ChannelId());
        return;
    }
    // The request may be replaced below; this one lives to the end of the call.
    const std::shared_ptr<HttpDownloader> reply = download;
    if (!reply->GetResponse().succeeded || reply->GetResponse().responseCode != 200) {
        handle_result(kFailed);
        kManagerImplv1Log(kLogError, "Request url \"%s\" fail: %d for %d times, current state %d",
                          reply->GetTarget().url.c_str(), reply->GetResponse().responseCode,
                          static_cast<int>(fail_count), owner.state);
        return;
    }
    core::supernode::Context& context = owner.context();
    try {
        if (owner.state == Manager::kStateOpen) {
            if (!handle_result(parse_gather_response(*reply))) return;
            if (request_time != 0) {
                context.SetConnectedTime(Context::Server::kGather, GetTickMicroseconds() - request_time);
            }
            request_time = 0;
            const bool full = fixed_sessions.size() >= static_cast<size_t>(std::max(MaxPeers(), 0));
            schedule_task(static_cast<int64_t>(heartbeat_interval) * (full ? 2 : 1));
        } else if (owner.state == Manager::kStateIdle) {
            if (!handle_result(parse_selector_response(*reply))) return;
            const int64_t now = GetTickMicroseconds();
            context.SetConnectedTime(Context::Server::kSelector, now - request_time);
            request_time = now;
            owner.state = Manager::kStateConnecting;
            dispatch_task();
        }
    } catch (const StopTask&) {
        kManagerImplv1Log(kLogError, "Request has halt because of an fatal error");
    }
    fail_count = 0;
}

int ManagerImplv1::parse_selector_response(const HttpDownloader& reply) {
    const std::string& body = reply.GetResponse().responseBody;
    if (body.empty()) {
        kManagerImplv1Log(kLogError, "selector response failed: no content");
        return kFailed;
    }
    json::Value root;
    json::Reader reader;
    if (!reader.parse(body, root) || !root.isObject()) {
        kManagerImplv1Log(kLogError, "selector response failed, partily details(%.*s), all size(%d)", kLoggedBodyLength,
                          body.c_str(), static_cast<int>(body.size()));
        return kFailed;
    }
    const std::string result = root.find("result").asString();
    const json::Value& value = root.find("value");
    if (result == "success") {
        if (value.isNull() || !value.isObject()) {
            kManagerImplv1Log(kLogError, "selector response failed, data do not include valid value");
            return kFailed;
        }
        const struct {
            const char* key;
            std::string& field;
        } tags[] = {{"rtmfpId", rtmfp_server}, {"proxyId", gather_host}};
        for (const auto& tag : tags) {
            tag.field = value.find(tag.key).asString();
            if (tag.field.empty()) {
                kManagerImplv1Log(kLogError, "selector response failed, data do not include valid tag %s", tag.key);
                return kFailed;
            }
            kManagerImplv1Log(kLogTrace, "selector told tag [%s] is %s", tag.key, tag.field.c_str());
        }
        core::supernode::Context& context = owner.context();
        context.ApplyRtmfpSelectorTuning(value);
        if (value.isMember("maxPeers")) owner.maxPeers = context.GetTuning().p2pMaxPeers;
        return kDone;
    }
    if (result == "redirect") {
        selector_host = value.find("mselectorId").asString();
        if (selector_host.empty()) {
            kManagerImplv1Log(kLogError,
                              "selector response failed, an redirect resp has no selectorId being specified");
            return kFailed;
        }
        kManagerImplv1Log(kLogInfo, "selector is redirected to %s", selector_host.c_str());
        return kAgainNow;
    }
    if (result == "failed") {
        kManagerImplv1Log(kLogInfo, "selector response told request is failed");
        return kRefused;
    }
    kManagerImplv1Log(kLogError, "selector response failed: unexpect response type(%s)", result.c_str());
    return kFailed;
}

int ManagerImplv1::parse_gather_response(const HttpDownloader& reply) {
    const std::string& body = reply.GetResponse().responseBody;
    if (body.empty()) return kDone;
    json::Value root;
    json::Reader reader;
    if (!reader.parse(body, root) || !root.isObject()) {
        kManagerImplv1Log(kLogError, "gather response failed, partily details(%.*s), all size(%d)", kLoggedBodyLength,
                          body.c_str(), static_cast<int>(body.size()));
        return kFailed;
    }
    const std::string result = root.find("result").asString();
    if (result == "success") {
        const json::Value& value = root.find("value");
        if (!value.isArray()) {
            kManagerImplv1Log(kLogError, "gather response failed, data do not include valid value");
            return kFailed;
        }
        const size_t limit = std::min<size_t>(value.size(), PeerListLimit());
        if (limit < value.size()) {
            kManagerImplv1Log(kLogWarning, "gather response lists %d peers, %d taken", static_cast<int>(value.size()),
                              static_cast<int>(limit));
        }
        for (size_t i = 0; i < limit; ++i) add_peer_id(value[static_cast<json::Value::UInt>(i)].asString());
        update_node_count();
        return kDone;
    }
    if (result == "again") return kFailed;
    if (result == "failed") {
        kManagerImplv1Log(kLogInfo, "gather response told request is failed");
        return kRefused;
    }
    kManagerImplv1Log(kLogError, "gather response failed: unexpect response type(%s)", result.c_str());
    return kFailed;
}

void ManagerImplv1::on_open() {
    if (owner.state != Manager::kStateConnecting) LogOperationFailure("on_open");
    owner.state = Manager::kStateOpen;
    const int64_t now = GetTickMicroseconds();
    owner.context().SetConnectedTime(Context::Server::kRtmfp, now - request_time);
    request_time = now;
    dispatch_task();
}

}  // namespace protocol::rtmfp
