#include "engine/protocol/base/Pool.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/TypeNames.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/core/json/Json.h"
#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"
#include "engine/core/storage/MemoryBucket.h"
#include "engine/core/storage/Pool.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/protocol/base/EventListener.h"
#include "engine/protocol/base/Manager.h"
#include "engine/protocol/base/ProtocolType.h"

namespace protocol::base {

using namespace core::common::log_names;
using core::supernode::HttpDownloader;

namespace {

constexpr LogScope kPoolLog{"protocol::base::Pool"};

const char* YesNo(bool value) { return value ? "yes" : "no"; }
const char* OnOff(bool value) { return value ? "on" : "off"; }

bool Succeeded2xx(const HttpDownloader& download) {
    return download.GetResponse().succeeded && download.GetResponse().responseCode >= 200 &&
           download.GetResponse().responseCode <= 299;
}

}  // namespace

Pool::Pool(core::supernode::Enviroment& environment, core::supernode::Context& context, core::supernode::MetaData& meta,
           boost::asio::io_context& ioService, EventListener* listener, TransportFactory makeTransport)
    : environment_(environment),
      context_(context),
      meta_(meta),
      ioService_(ioService),
      timer_(ioService),
      listener_(listener),
      makeTransport_(std::move(makeTransport)) {}

Pool::~Pool() { CancelRequest(); }

bool Pool::Initialize() {
    kPoolLog(kLogInfo, "Intialize pool for type(%s), p2p group id(%s), channel(%s)",
             core::common::GetChannelTypeName(meta_.GetOrigin().type), meta_.GetOrigin().p2pGroupId.c_str(),
             meta_.GetOrigin().channelId.c_str());
    CancelRequest();
    initialized_ = true;
    OpenCdnManager();
    gslbTries_ = 0;
    selectorTries_ = 0;
    gslbServerAddress_.clear();
    if (!context_.GetGeo().geo.empty()) {
        QuerySelector();
    } else {
        RequestGslb();
    }
    return true;
}

bool Pool::CancelRequest() {
    initialized_ = false;
    timer_.Cancel();
    if (download_) {
        download_->Stop();
        download_.reset();
    }
    p2pOpen_ = false;
    selectorTime_ = 0;
    // Closing may make a manager call back into the pool; work on a copy.
    const auto closing = std::move(managers_);
    managers_.clear();
    for (const auto& manager : closing) manager->Close();
    return true;
}

bool Pool::OpenP2pManagers() {
    if (!p2pOpen_) CreateP2pManagers();
    return true;
}

bool Pool::CloseP2pManagers() {
    if (!p2pOpen_) return true;
    std::vector<std::shared_ptr<Manager>> closing;
    for (auto it = managers_.begin(); it != managers_.end();) {
        if ((*it)->IsCdn()) {
            ++it;
        } else {
            closing.push_back(*it);
            it = managers_.erase(it);
        }
    }
    for (const auto& manager : closing) manager->Close();
    context_.ResetP2pConnectedTimes();
    p2pOpen_ = false;
    return true;
}

bool Pool::Reselect() {
    CloseP2pManagers();
    selectorTime_ = 0;
    QuerySelector();
    return true;
}

bool Pool::RestartCdnManager() {
    if (!managers_.empty() && managers_.front()->IsCdn()) {
        const auto old = managers_.front();
        managers_.erase(managers_.begin());
        old->Close();
    }
    OpenCdnManager();
    return true;
}

std::shared_ptr<Manager> Pool::MakeTransport(int32_t protocolType) {
    return makeTransport_ ? makeTransport_(protocolType, ioService_, this, listener_) : nullptr;
}

// The CDN manager opens first and stays at the front of the list.
void Pool::OpenCdnManager() {
    auto cdnManager = MakeTransport(kProtocolCdn);
    if (!cdnManager) return;
    managers_.insert(managers_.begin(), cdnManager);
    cdnManager->Open();
}

std::shared_ptr<Manager> Pool::CreateP2pManager(int32_t protocolType) { return MakeTransport(protocolType); }

void Pool::ArmTimer(int64_t milliseconds, void (Pool::*handler)(int)) {
    timer_.ArmFor(*this, milliseconds, [handler](Pool& pool) { (pool.*handler)(0); });
}

void Pool::DropDownload(const char* reason) {
    if (!download_) return;
    download_->LogResult(reason);
    download_->Stop();
    download_.reset();
}

void Pool::StartDownload(const std::string& url, const char* tag) {
    // The settings are written before download is published, and Start may
    // complete at once, so the member is set before Start.
    download_->SetLogLabels(tag, meta_.GetOrigin().channelId);
    const auto starting = download_;
    starting->Start(url, false);
}

void Pool::RequestGslb() {
    if (!context_.GetGeo().geo.empty()) {
        QuerySelector();
        return;
    }
    DropDownload("cancel");
    download_ = std::make_shared<HttpDownloader>(ioService_, this);
    ArmTimer(kGslbTimeout, &Pool::OnGslbTimeout);
    const std::string url =
        core::common::FormatString("http://%s/recommend?format=1",
                                   environment_.GetServiceHost(core::supernode::Enviroment::kSchedulerHost).c_str());
    if (!gslbServerAddress_.empty()) download_->ConnectFirstTo(gslbServerAddress_);
    StartDownload(url, kGslbTag);
}

void Pool::OnGslbTimeout(int error) {
    if (!initialized_) return;
    std::string server = context_.GetConnections().gslbServerIp;
    if (download_) {
        server = download_->GetResponse().remoteAddress;
        DropDownload("timeout");
    }
    gslbTries_ += 1;
    kPoolLog(kLogError, "Gslb timeout, server(%s) for channel(%s), %d try times, %s", server.c_str(),
             meta_.GetOrigin().channelId.c_str(), gslbTries_, gslbTries_ < 3 ? "retry again ..." : "gslb failed");
    if (gslbTries_ < 2) {
        PickGslbServerAddress();
        RequestGslb();
        return;
    }
    json::Value fallback(json::objectValue);
    fallback["remote"] = "";
    fallback["geo"] = "CN.1.1.1";
    fallback["desc"] = "Default GEO";
    fallback["errcode"] = 0;
    fallback["errinfo"] = "Default by timeout";
    fallback["forcegslb"] = 7200;
    ParseGslbReply(json::toCompactString(fallback));
    timer_.Cancel();
    QuerySelector();
}

void Pool::PickGslbServerAddress() {
    const int phase = gslbTries_ % 4;
    if (phase != 1 && phase != 2) {
        gslbServerAddress_.clear();
        return;
    }
    std::vector<std::string> addresses;
    core::common::SplitString(gslbServerAddresses_, addresses, ',', 0);
    if (addresses.empty()) {
        gslbServerAddress_.clear();
        return;
    }
    gslbServerAddress_ = addresses[std::abs(rand()) % addresses.size()];
}

bool Pool::ParseGslbReply(const std::string& text) {
    json::Value reply;
    json::Reader reader;
    if (!reader.parse(text, reply) || !reply.isObject()) {
        kPoolLog(kLogError, "Gslb response failed, details(%s), channel(%s), size(%d)",
                 reader.getFormatedErrorMessages().c_str(), meta_.GetOrigin().channelId.c_str(),
                 static_cast<int>(text.size()));
        return false;
    }
    reply["ercode"] = 0;
    reply["errinfo"] = "Direct Meta";
    context_.ParseGslbNodes(reply, true);
    environment_.SyncClientGeo(context_);
    return true;
}

void Pool::QuerySelector() {
    if (meta_.GetOrigin().p2pGroupId.empty()) return;
    DropDownload("cancel");
    download_ = std::make_shared<HttpDownloader>(ioService_, this);
    ArmTimer(selectorTries_ < kSelectorStepTries ? (selectorTries_ + 1) * kSelectorTimeoutStep : kSelectorTimeoutMax,
             &Pool::OnSelectorTimeout);
    const std::string host =
        redirectPending_ ? redirectHost_ : environment_.GetServiceHost(core::supernode::Enviroment::kSelectorHost);
    const auto& clientGeo = context_.GetGeo();
    const std::string url = core::common::FormatString(
        "http://%s/query?groupId=%s&type=%s&module=rvn&version=%s&geo=%s&isp=%d&country=%d"
        "&province=%d&city=%d&area=%d&appid=%d&mac=%s&hwtype=%s",
        host.c_str(), meta_.GetOrigin().p2pGroupId.c_str(), context_.GetSettings().playType.c_str(),
        context_.GetSettings().moduleVersion.c_str(), clientGeo.geo.c_str(), clientGeo.geoIsp, clientGeo.geoCountryCode,
        clientGeo.geoProvince, clientGeo.geoCity, clientGeo.geoArea, environment_.GetSettings().appIdNumber,
        core::common::UrlEncodeControlChars(environment_.GetHardwareAddresses()).c_str(),
        core::common::UrlEncodeControlChars(environment_.GetSettings().deviceType).c_str());
    redirectPending_ = false;
    StartDownload(url, kSelectorTag);
}

void Pool::OnSelectorTimeout(int error) {
    if (!initialized_) return;
    DropDownload("timeout");
    selectorTries_ += 1;
    kPoolLog(kLogError, "Selector timeout for channel(%s), %d try times...", meta_.GetOrigin().channelId.c_str(),
             selectorTries_);
    QuerySelector();
}

void Pool::OnHttpComplete(HttpDownloader* completed) {
    if (completed != download_.get()) {
        kPoolLog(kLogInfo, "Expired http complete for tag(%s), channel(%s), ignore", completed->Tag().c_str(),
                 completed->Channel().c_str());
        return;
    }
    // Keeps the download alive for this call only.
    const std::shared_ptr<HttpDownloader> reply = std::move(download_);
    download_.reset();
    kPoolLog(kLogInfo,
             "Http complete for tag(%s), channel(%s), response code(%d), "
             "details(%s), size(%d)",
             reply->Tag().c_str(), reply->Channel().c_str(), reply->GetResponse().responseCode,
             reply->GetResponse().responseDetails.c_str(), static_cast<int>(reply->GetResponse().responseBody.size()));
    if (reply->Tag() == kGslbTag) {
        context_.SetGslbServerIp(reply->GetResponse().remoteAddress);
        const bool parsed = Succeeded2xx(*reply) && ParseGslbReply(reply->GetResponse().responseBody);
        timer_.Cancel();
        if (parsed) {
            QuerySelector();
        } else {
            OnGslbTimeout(0);
        }
    } else if (reply->Tag() == kSelectorTag) {
        if (Succeeded2xx(*reply) && ParseSelectorReply(*reply)) OnSelectorComplete(*reply);
    }
}

void Pool::OnSelectorComplete(const HttpDownloader& reply) {
    const auto& connections = context_.GetConnections();
    const auto& tuning = context_.GetTuning();
    if (redirectPending_) {
        redirectCount_ += 1;
        kPoolLog(kLogInfo,
                 "Channel(%s) selector redirect to(%s), total %d redirect "
                 "times ...",
                 meta_.GetOrigin().channelId.c_str(), redirectHost_.c_str(), redirectCount_);
        if (redirectCount_ <= kMaxSelectorRedirects) {
            timer_.Cancel();
            QuerySelector();
        } else {
            // The armed time-out asks the configured host again.
            redirectPending_ = false;
            redirectCount_ = 0;
        }
        return;
    }
    kPoolLog(kLogInfo,
             "Query from selector successfully, gather(http://%s), "
             "rtmfp(rtmfp://%s), tracker(http://%s), max peers(%d), urgent size(%d), channel(%s), "
             "cdn(%s), rtmfp(%s), websocket(%s), webrtc(%s), upload(%s), urgent upload(%s), range "
             "interval(%d s), upload limit(%s), init throttle(%d B/s), avg throttle(%d B/s), max "
             "reserved(%d B/s), force(%s)",
             connections.gatherServerHost.c_str(), connections.rtmfpServerHost.c_str(),
             connections.trackerServerHost.c_str(), tuning.p2pMaxPeers, tuning.p2pUrgentSize,
             meta_.GetOrigin().channelId.c_str(), YesNo(!tuning.protocolCdnDisabled),
             YesNo(!tuning.protocolRtmfpDisabled), YesNo(!tuning.protocolWebsocketDisabled),
             YesNo(!tuning.protocolWebrtcDisabled), YesNo(tuning.p2pUploadEnabled),
             YesNo(tuning.p2pUrgentUploadEnabled), tuning.p2pShareRangeInterval, YesNo(tuning.p2pUploadLimit),
             tuning.p2pUploadThrottleInit, tuning.p2pUploadThrottleAverage, tuning.p2pUploadMaxReserved,
             YesNo(tuning.p2pForce));
    selectorTime_ = core::common::GetTickMicroseconds();
    context_.SetSelectorServerHost(reply.GetResponse().remoteAddress);
    context_.SetConnectedTime(core::supernode::Context::Server::kSelector, reply.GetFigures().totalTime);
    timer_.Cancel();
    if (listener_) listener_->onProtocolSelectorOpen(0);
    CreateP2pManagers();
}

bool Pool::ParseSelectorReply(const HttpDownloader& reply) {
    json::Value root;
    json::Reader reader;
    if (!reader.parse(reply.GetResponse().responseBody, root)) {
        kPoolLog(kLogError, "Parse selector response data failed:%s, channel(%s)",
                 reader.getFormatedErrorMessages().c_str(), meta_.GetOrigin().channelId.c_str());
        return false;
    }
    selectorResult_ = root.find("result").asString();
    const json::Value& value = root.find("value");
    if (selectorResult_ == "redirect") {
        redirectPending_ = true;
        redirectHost_ = value.find("mselectorId").asString();
        return true;
    }
    if (selectorResult_ != "success") {
        kPoolLog(kLogError, "Selector response error:%s, channel(%s)", selectorResult_.c_str(),
                 meta_.GetOrigin().channelId.c_str());
        return false;
    }
    ApplySelectorValue(value);
    return true;
}

// The context takes the tuning; the environment keeps what outlives the
// channel (the live offset, the special player times, the storage switches).
void Pool::ApplySelectorValue(const json::Value& value) {
    context_.ApplySelectorValue(value, environment_);
    auto has = [&value](const char* key) { return value.isMember(key); };
    auto integer = [&value](const char* key) { return value.find(key).asInt(); };
    if (integer("livePlayOffset") > 0) environment_.SetLivePlayOffset(integer("livePlayOffset"));
    if (has("specialPlayerTimeOffset")) environment_.SetSpecialPlayerTimeOffset(integer("specialPlayerTimeOffset"));
    if (has("specialPlayerTimeLimit")) environment_.SetSpecialPlayerTimeLimit(integer("specialPlayerTimeLimit"));
    ApplySelectorStorage(value);
}

void Pool::ApplySelectorStorage(const json::Value& value) {
    const char* channel = meta_.GetOrigin().channelId.c_str();
    auto* storage = core::storage::Pool::Instance();
    if (value.isMember("storageMemoryCapacity") && storage && storage->GetMemoryBucket()) {
        auto bucket = storage->GetMemoryBucket();
        const uint64_t previous =
            bucket->SetCapacity(static_cast<uint64_t>(value.find("storageMemoryCapacity").asInt64()));
        kPoolLog(kLogTrace,
                 "Channel(%s) set memory storage bucket data capacity( "
                 "%ld/%ld bytes)...",
                 channel, static_cast<long>(bucket->GetCapacity()), static_cast<long>(previous));
    }
    // The storage switches take effect when the next channel opens.
    using E = core::supernode::Enviroment;
    const struct {
        const char* key;
        const char* label;
        bool (E::*get)() const;
        void (E::*set)(bool);
    } storageSwitches[] = {{"storageLiveMemory", "live", &E::LiveStorageMemoryOnly, &E::SetLiveStorageMemoryOnly},
                           {"storageVodMemory", "vod", &E::VodStorageMemoryOnly, &E::SetVodStorageMemoryOnly}};
    for (const auto& entry : storageSwitches) {
        if (!value.isMember(entry.key)) continue;
        const bool old = (environment_.*entry.get)();
        (environment_.*entry.set)(value.find(entry.key).asBool());
        kPoolLog(kLogTrace,
                 "Channel(%s) set %s storage memory from %s to %s, take "
                 "effect next time...",
                 channel, entry.label, OnOff(old), OnOff((environment_.*entry.get)()));
    }
    if (value.isMember("cdnKeepAlive")) {
        const bool old = environment_.CdnKeepAlive();
        environment_.SetCdnKeepAlive(value.find("cdnKeepAlive").asBool());
        kPoolLog(kLogTrace,
                 "Channel(%s) set cdn keep alive from %s to %s, take effect "
                 "now...",
                 channel, OnOff(old), OnOff(environment_.CdnKeepAlive()));
    }
}

bool Pool::P2pProtocolAllowed(bool contextDisabled, bool environmentDisabled) const {
    return !contextDisabled && (!environmentDisabled || context_.GetTuning().p2pForce);
}

void Pool::AddP2pManager(int32_t protocolType) {
    auto manager = CreateP2pManager(protocolType);
    if (!manager) return;
    manager->Open();
    manager->SetMaxPeers(context_.GetTuning().p2pMaxPeers);
    managers_.push_back(manager);
}

void Pool::CreateP2pManagers() {
    const auto& tuning = context_.GetTuning();
    if (meta_.GetOrigin().p2pGroupId.empty() || p2pOpen_ || selectorTime_ == 0 || environment_.IsMobileNetwork()) {
        return;
    }
    if (P2pProtocolAllowed(tuning.protocolRtmfpDisabled, environment_.ProtocolRtmfpDisabled())) {
        AddP2pManager(kProtocolRtmfp);
    }
    if (P2pProtocolAllowed(tuning.protocolWebsocketDisabled, environment_.ProtocolWebsocketDisabled())) {
        AddP2pManager(kProtocolWebsocket);
    }
    if (tuning.protocolCdnDisabled) {
        for (const auto& manager : managers_) {
            if (manager->IsCdn()) manager->Close();
        }
    }
    p2pOpen_ = true;
}

}  // namespace protocol::base
