#include "engine/protocol/websocket/Manager.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NetworkHelper.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/core/supernode/Url.h"
#include "engine/core/supernode/WebSocketClient.h"
#include "engine/core/supernode/WebSocketConnection.h"
#include "engine/protocol/base/EventListener.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/base/ProtocolType.h"
#include "engine/protocol/websocket/Packet.h"
#include "engine/protocol/websocket/Peer.h"
#include "engine/protocol/websocket/Server.h"
#include "engine/protocol/websocket/Session.h"
#include "engine/tools/upnp/MapService.h"

namespace protocol::websocket {

using core::common::FormatString;
using core::common::GetTickMicroseconds;
using namespace core::common::log_names;
using core::supernode::HttpDownloader;
using core::supernode::WebSocketClient;
using core::supernode::WebSocketConnection;

namespace {

constexpr core::common::LogScope kManagerLog{"protocol::websocket::Manager"};

constexpr uint32_t kBroadcastAddress = 0xffffffff;
constexpr uint32_t kLoopbackAddress = 0x7f000001;
constexpr const char* kLoopbackText = "127.0.0.1";

std::string DottedText(uint32_t address) {
    return FormatString("%u.%u.%u.%u", address >> 24, (address >> 16) & 255, (address >> 8) & 255, address & 255);
}

bool IsOwnAddress(uint32_t address) {
    return address != kBroadcastAddress && address != 0 && address != kLoopbackAddress;
}

bool IsUnusablePeerAddress(const std::string& address) {
    return address == "127.0.0.1" || address == "0.0.0.0" || address == "255.255.255.255";
}

std::string EngineVersionText() {
    return FormatString("%d.%d.%d", core::supernode::kEngineVersionMajor, core::supernode::kEngineVersionMinor,
                        core::supernode::kEngineVersionPatch);
}

// The X-MTEP items: header name and the camel-case key of the same value.
struct MtepItem {
    const char* header;
    const char* key;
};

constexpr MtepItem kMtepItems[] = {
    {"X-MTEP-Client-Id", "xMtepClientId"},
    {"X-MTEP-Client-Module", "xMtepClientModule"},
    {"X-MTEP-Client-Version", "xMtepClientVersion"},
    {"X-MTEP-Protocol-Version", "xMtepProtocolVersion"},
    {"X-MTEP-Business-Params", "xMtepBusinessParams"},
    {"X-MTEP-OS-Platform", "xMtepOsPlatform"},
    {"X-MTEP-Hardware-Platform", "xMtepHardwarePlatform"},
};

}  // namespace

Manager::Manager(boost::asio::io_context& ioService, base::Pool* pool, base::EventListener* listener)
    : base::Manager(ioService, pool, listener, base::kProtocolWebsocket),
      trackerTimer_(ioService),
      maintenanceTimer_(ioService),
      pendingTimer_(ioService) {
    shareServer_ = std::make_shared<Server>(ioService, *this);
    portMapper_ = std::make_shared<tools::upnp::MapService>(ioService, this);
}

Manager::~Manager() {
    Close();
    pendingOpen_.clear();
    pendingClose_.clear();
    peers_.clear();
    portMapper_.reset();
    shareServer_.reset();
}

core::supernode::Context& Manager::context() const { return pool->GetContext(); }

core::supernode::MetaData& Manager::meta() const { return pool->GetMeta(); }

const char* Manager::ChannelId() const { return pool->GetMeta().GetOrigin().channelId.c_str(); }

void Manager::OnTimer(int32_t timerId, base::Timer* timer, int error) {
    if (timerId == kTrackerTimerId && timer == &trackerTimer_) {
        OnTrackerTimer();
    } else if (timerId == kMaintenanceTimerId && timer == &maintenanceTimer_ && opened_) {
        CheckPeers();
        ScheduleTimer(kMaintenanceTimerId, maintenanceTimer_, kMaintenanceInterval);
    } else if (timerId == kPendingTimerId && timer == &pendingTimer_ && opened_) {
        ProcessPendingSessions();
    }
}

bool Manager::Open() {
    opened_ = true;
    MakePeerId();
    if (context().GetTuning().p2pHeartbeatInterval >= 1) trackerInterval_ = context().GetTuning().p2pHeartbeatInterval;
    StartShareServer();
    FindInnerIp();
    MapSharePort();
    kManagerLog(kLogInfo, "Openning channel(%s), self inner ip(%s), peer id(%s), share server port(%d) ...",
                ChannelId(), innerIp_.c_str(), idText.c_str(), static_cast<int>(sharePort_));
    context().SetPeerId(core::supernode::Context::Transport::kWebsocket, idText);
    ScheduleTimer(kMaintenanceTimerId, maintenanceTimer_, kMaintenanceInterval);
    RequestTracker();
    return true;
}

bool Manager::Close() {
    opened_ = false;
    trackerTimer_.Cancel();
    maintenanceTimer_.Cancel();
    pendingTimer_.Cancel();
    if (trackerRequest_) {
        const auto stopping = std::move(trackerRequest_);
        trackerRequest_.reset();
        stopping->Stop();
    }
    if (shareServer_) shareServer_->Stop();
    if (portMapper_) portMapper_->stop();
    mappingInProgress_ = false;
    const auto closing = std::move(sessions);
    sessions.clear();
    for (const auto& session : closing) session->Close();
    pendingOpen_.clear();
    pendingClose_.clear();
    const auto dropping = std::move(peers_);
    peers_.clear();
    for (const auto& [id, peer] : dropping) peer->CloseSession();
    return true;
}

void Manager::MakePeerId() {
    const uint32_t first = static_cast<uint32_t>(rand()) * static_cast<uint32_t>(rand());
    const uint32_t second = static_cast<uint32_t>(rand()) * static_cast<uint32_t>(rand());
    const uint32_t third = static_cast<uint32_t>(rand()) * static_cast<uint32_t>(rand());
    idText = FormatString("%08x%08x%08x%08x", first, second, third, static_cast<uint32_t>(time(nullptr)));
}

void Manager::StartShareServer() {
    // A server stopped by an earlier Close cannot listen again.
    if (shareServer_->stopped) shareServer_ = std::make_shared<Server>(ioService, *this);
    shareServer_->Start(ShareAddress(), sharePort_, true, true);
}

// The share address the start-up names; without one, where the engine's
// local server listens, so an engine kept on loopback shares on loopback
// only.
std::string Manager::ShareAddress() const {
    const auto& environment = pool->GetEnvironment();
    const std::string& address = environment.GetSettings().shareAddress.empty()
                                     ? environment.GetSettings().listenAddress
                                     : environment.GetSettings().shareAddress;
    return address.empty() ? kLoopbackText : address;
}

void Manager::FindInnerIp() {
    // An engine listening on one address is known to its peers by it.
    const std::string address = ShareAddress();
    if (address != "0.0.0.0" && address != "::") {
        innerIp_ = address;
        return;
    }
    std::vector<core::common::NetworkInterface> interfaces;
    core::common::NetworkHelper::GetNetworkInterfaces(interfaces);
    for (const auto& entry : interfaces) {
        if (!entry.address.empty() && IsOwnAddress(entry.address.front())) innerIp_ = DottedText(entry.address.front());
    }
}

void Manager::AddMtepHeaders(std::map<std::string, std::string>& headers) const {
    const auto& settings = context().GetSettings();
    const std::string values[] = {
        idText,
        "RVN",
        EngineVersionText(),
        "1.0",
        FormatString("playType=%s&p2pGroupId=%s", settings.playType.c_str(), meta().GetOrigin().p2pGroupId.c_str()),
        settings.osType,
        settings.deviceType,
    };
    for (size_t i = 0; i < std::size(kMtepItems); ++i) headers[kMtepItems[i].header] = values[i];
}

// ---- tracker ----

void Manager::DropTrackerRequest(const char* reason) {
    if (!trackerRequest_) return;
    const auto stopping = std::move(trackerRequest_);
    trackerRequest_.reset();
    stopping->LogResult(reason);
    stopping->Stop();
}

std::string Manager::BuildTrackerUrl() const {
    const auto& settings = context().GetSettings();
    const auto& geo = context().GetGeo();
    core::supernode::Url url;
    url.Parse(FormatString("http://%s/rvn", context().GetConnections().trackerServerHost.c_str()));
    url.scheme = "http";
    url.path = "/rvn";
    const int32_t maxPeersWanted = context().GetTuning().p2pMaxPeers;
    auto& query = url.query;
    query.clear();
    query["termid"] = "2";
    query["format"] = "1";
    query["ver"] = settings.playType + "." + settings.moduleVersion;
    query["op"] = liveSessionCount_ >= maxPeersWanted ? "1" : "3";
    query["ckey"] = meta().GetOrigin().p2pGroupId;
    if (!shareMapping_.externalAddress.empty()) query["outip"] = shareMapping_.externalAddress;
    if (!innerIp_.empty()) query["inip"] = innerIp_;
    query["pid"] =
        FormatString("33-%s-%u-%u", idText.c_str(), sharePort_, externalPort_ > 0 ? externalPort_ : sharePort_);
    query["pos"] = std::to_string(context().PlayingPosition());
    query["ispId"] = std::to_string(geo.geoIsp);
    query["neighbors"] = std::to_string(liveSessionCount_);
    query["arealevel1"] = geo.geoCountry;
    query["arealevel2"] = std::to_string(geo.geoProvince);
    query["arealevel3"] = std::to_string(geo.geoCity);
    query["expect"] = std::to_string(2 * maxPeersWanted);
    return url.ToString();
}

void Manager::RequestTracker() {
    DropTrackerRequest("cancel");
    trackerRequest_ = std::make_shared<HttpDownloader>(ioService, this);
    ScheduleTimer(kTrackerTimerId, trackerTimer_, static_cast<int64_t>(trackerInterval_) * 1000);
    trackerRequestStart_ = GetTickMicroseconds();
    trackerRequest_->SetLogLabels(kTrackerTag, meta().GetOrigin().channelId);
    // Start may complete at once, so the member is set before it.
    const auto starting = trackerRequest_;
    starting->Start(BuildTrackerUrl(), false);
}

void Manager::OnTrackerTimer() {
    DropTrackerRequest("timeout");
    if (opened_) RequestTracker();
}

void Manager::OnHttpComplete(HttpDownloader* download) {
    if (!opened_ || download != trackerRequest_.get()) {
        kManagerLog(kLogInfo, "Expired http complete for tag(%s), channel(%s), ignore", download->Tag().c_str(),
                    download->Channel().c_str());
        return;
    }
    // Keeps the download alive for this call only.
    const std::shared_ptr<HttpDownloader> reply = std::move(trackerRequest_);
    trackerRequest_.reset();
    kManagerLog(kLogInfo, "Http complete for tag(%s), channel(%s), response code(%d), details(%s), size(%d)",
                reply->Tag().c_str(), reply->Channel().c_str(), reply->GetResponse().responseCode,
                reply->GetResponse().responseDetails.c_str(),
                static_cast<int>(reply->GetResponse().responseBody.size()));
    if (reply->Tag() != kTrackerTag) return;
    if (!reply->GetResponse().succeeded || reply->GetResponse().responseCode < 200 ||
        reply->GetResponse().responseCode > 299)
        return;
    if (context().GetConnections().trackerServerConnectedTime <= 0) {
        context().SetConnectedTime(core::supernode::Context::Server::kTracker,
                                   GetTickMicroseconds() - trackerRequestStart_);
    }
    ParseTrackerResponse(reply->GetResponse().responseBody);
}

void Manager::ParseTrackerResponse(const std::string& body) {
    const std::string previousInternetIp = internetIp_;
    json::Value root;
    if (!body.empty()) {
        json::Reader reader;
        if (!reader.parse(body, root)) {
            kManagerLog(kLogError, "Parse tracker response data failed:%s, channel(%s)",
                        reader.getFormatedErrorMessages().c_str(), ChannelId());
            return;
        }
        const int status = root.find("status").asInt();
        if (status != 200) {
            kManagerLog(kLogError, "Tracker response status(%d), not 200, channel(%s)", status, ChannelId());
            return;
        }
        internetIp_ = root.find("host").asString();
    }
    const json::Value& list = root.find("peerlist");
    const json::Value::UInt count = list.isArray() ? list.size() : 0;
    int added = 0;
    for (json::Value::UInt i = 0; i < count; ++i) {
        const json::Value& entry = list.get(i);
        const std::string id = core::common::ToLower(entry.find("peerid").asString());
        const std::string userIp = entry.find("userip").asString();
        const uint32_t port = entry.find("pport").asUInt();
        if (id.empty() || (port == sharePort_ && userIp == innerIp_) || IsUnusablePeerAddress(userIp)) continue;
        auto found = peers_.find(id);
        if (found == peers_.end()) {
            if (peers_.size() >= static_cast<size_t>(2 * maxPeers)) break;
            found = peers_.emplace(id, std::make_shared<Peer>()).first;
            added += 1;
        }
        found->second->setListed(true);
        found->second->Load(entry);
    }
    WriteNodeCount();
    const char* word = "Query peer from";
    if (!managerOpenReported_) {
        managerOpenReported_ = true;
        word = "Register to";
        if (listener) listener->onProtocolManagerOpen(this, 0);
    }
    if (added > 0) CheckPeers();
    kManagerLog(kLogInfo, "%s tracker successfully, self internet ip(%s), load %d peer(s), %d peer(s) now, channel(%s)",
                word, internetIp_.c_str(), static_cast<int>(count), static_cast<int>(peers_.size()), ChannelId());
    const auto& connections = context().GetConnections();
    if (connections.upnpMapCompleteTime > 0 && connections.upnpMapSuccess && !previousInternetIp.empty() &&
        previousInternetIp != internetIp_) {
        MapSharePort();
    }
}

// ---- peers ----

void Manager::WriteNodeCount() {
    context().SetNodeCount(core::supernode::Context::Transport::kWebsocket, static_cast<int32_t>(peers_.size()));
}

void Manager::ReportAndCloseSession(Peer& peer) {
    if (peer.session()) {
        WriteNodeCount();
        const std::shared_ptr<Session> closing = peer.session();
        if (listener) listener->onProtocolSessionClose(closing.get());
    }
    peer.CloseSession();
}

void Manager::ReportSessionOpen(Session& session) {
    WriteNodeCount();
    if (listener) listener->onProtocolSessionOpen(&session);
}

void Manager::CheckPeers() {
    const int64_t now = GetTickMicroseconds();
    bool removed = false;
    // Reports may reach back into the manager: work on a copy of the table.
    const std::vector<std::pair<std::string, std::shared_ptr<Peer>>> snapshot(peers_.begin(), peers_.end());
    for (const auto& [id, peer] : snapshot) {
        if (peer->IsAlive(now, connectTimeout_)) continue;
        if (peer->attempts() <= kMaxAttempts && peer->closedSessions() <= kMaxClosedSessions && peer->listed())
            continue;
        ReportAndCloseSession(*peer);
        peers_.erase(id);
        removed = true;
    }
    RecountLiveSessions(removed);
    if (liveSessionCount_ < maxPeers) DialIdlePeers(now);
    if (removed) RebuildPeerList();
}

// A copy, because closing a session may change the peer table.
std::vector<std::shared_ptr<Peer>> Manager::PeersWithSession() const {
    std::vector<std::shared_ptr<Peer>> withSession;
    for (const auto& [id, peer] : peers_) {
        if (peer->session()) withSession.push_back(peer);
    }
    return withSession;
}

void Manager::RecountLiveSessions(bool& removed) {
    const int64_t now = GetTickMicroseconds();
    liveSessionCount_ = 0;
    for (const auto& peer : PeersWithSession()) {
        if (peer->IsAlive(now, connectTimeout_)) {
            liveSessionCount_ += 1;
        } else {
            ReportAndCloseSession(*peer);
            removed = true;
        }
    }
}

void Manager::DialIdlePeers(int64_t now) {
    std::vector<std::shared_ptr<Peer>> candidates;
    for (const auto& [id, peer] : peers_) {
        if (peer->listed() && !peer->IsAlive(now, connectTimeout_) &&
            (peer->lastAttempt() == 0 || now - peer->lastAttempt() >= kRedialInterval)) {
            candidates.push_back(peer);
        }
    }
    std::sort(candidates.begin(), candidates.end(), Peer::ConnectOrder);
    for (const auto& peer : candidates) {
        if (liveSessionCount_ >= maxPeers) break;
        if (peer->Connect(*this)) liveSessionCount_ += 1;
    }
}

void Manager::RebuildPeerList() {
    const int64_t now = GetTickMicroseconds();
    std::vector<std::string> urls;
    for (const auto& [id, peer] : peers_) {
        if (peer->listed() && peer->IsAlive(now, connectTimeout_)) urls.push_back(peer->GetUrl());
    }
    Packet::Encode(0, emptyMessage_, urls, peerListPacket_);
}

void Manager::SendPeerList(Peer& peer, bool force) {
    const int64_t now = GetTickMicroseconds();
    if (!force && now - peer.lastPeerList() < kPeerListInterval) return;
    peer.setLastPeerList(now);
    if (peer.session()) peer.session()->SendBinary(peerListPacket_);
}

std::shared_ptr<Peer> Manager::FindPeer(const std::function<bool(const Session&)>& uses) const {
    for (const auto& [id, peer] : peers_) {
        if (peer->session() && uses(*peer->session())) return peer;
    }
    return nullptr;
}

// ---- sessions ----

void Manager::OnOpen(WebSocketClient* client, int error) {
    if (!opened_) return;
    const auto peer = FindPeer([client](const Session& session) { return session.UsesClient(client); });
    if (!peer) return;
    kManagerLog(kLogInfo, "Channel(%s) active session(%s, %s:%u) opened, error code(%d)", ChannelId(),
                peer->peerId().c_str(), peer->userIp().c_str(), peer->port(), error);
    if (error != 0) return;
    peer->setAttempts(0);
    peer->setLastActivity(GetTickMicroseconds());
    Session& session = *peer->session();
    session.ParseRemoteInfo(client->GetReply().responseHeaders, client->GetReply().responseHeaders);
    if (!session.CheckSameClient(meta().GetOrigin().p2pGroupId)) {
        pendingClose_.push_back(peer);
        ScheduleTimer(kPendingTimerId, pendingTimer_, kPendingDelay);
        return;
    }
    ReportSessionOpen(session);
}

bool Manager::OnOpen(WebSocketConnection* connection) {
    if (!opened_) return false;
    return AcceptPassive(*connection);
}

bool Manager::AcceptPassive(WebSocketConnection& connection) {
    const int64_t now = GetTickMicroseconds();
    liveSessionCount_ = 0;
    for (const auto& peer : PeersWithSession()) {
        if (peer->session() && peer->session()->UsesConnection(&connection)) {
            kManagerLog(kLogTrace, "Channel(%s) exists passive session(%s, %s:%u) opened", ChannelId(),
                        peer->peerId().c_str(), peer->userIp().c_str(), peer->port());
            peer->setAttempts(0);
            return true;
        }
        if (peer->IsAlive(now, connectTimeout_)) {
            liveSessionCount_ += 1;
        } else {
            ReportAndCloseSession(*peer);
        }
    }

    const WebSocketConnection::Request& request = connection.GetRequest();
    std::string id;
    bool fromQuery = false;
    if (const auto header = request.headers.find("x-mtep-client-id"); header != request.headers.end()) {
        id = core::common::ToLower(header->second);
    } else if (const auto param = request.params.find("xMtepClientId"); param != request.params.end()) {
        id = core::common::ToLower(param->second);
        fromQuery = true;
    }
    const char* from = request.clientAddress.c_str();
    if (id.empty()) {
        kManagerLog(kLogTrace, "Invalid mtep request, no peer id, refused from(%s), channel(%s)", from, ChannelId());
        return false;
    }
    if (liveSessionCount_ >= maxPeers) {
        kManagerLog(kLogTrace, "Too many active session, refused id(%s) from(%s), channel(%s)", id.c_str(), from,
                    ChannelId());
        return false;
    }
    std::shared_ptr<Peer> peer;
    if (const auto known = peers_.find(id); known != peers_.end()) {
        if (known->second->IsAlive(now, connectTimeout_)) {
            kManagerLog(kLogTrace, "X-MTEP-Client-Id: %s already connected, refused from(%s), channel(%s)", id.c_str(),
                        from, ChannelId());
            return false;
        }
        peer = known->second;
    } else {
        peer = std::make_shared<Peer>();
        peer->setPeerId(id);
        peer->setLastActivity(now);
        peer->setLastAttempt(now);
        const std::string& address = request.clientAddress;
        const size_t colon = address.find(':');
        peer->setUserIp(address.substr(0, colon));
        peer->setPort(
            colon == std::string::npos ? 0 : static_cast<uint16_t>(strtoul(address.c_str() + colon + 1, nullptr, 10)));
        peers_.emplace(id, peer);
    }
    peer->setIdFromQuery(fromQuery);
    peer->Accept(*this, connection);
    WebSocketConnection::HeaderMap mtepHeaders;
    AddMtepHeaders(mtepHeaders);
    connection.AddResponseHeaders(mtepHeaders);
    Session& session = *peer->session();
    session.ParseRemoteInfo(request.headers, request.params);
    if (session.CheckSameClient(meta().GetOrigin().p2pGroupId)) {
        RebuildPeerList();
        pendingOpen_.push_back(peer);
    } else {
        pendingClose_.push_back(peer);
    }
    ScheduleTimer(kPendingTimerId, pendingTimer_, kPendingDelay);
    return true;
}

void Manager::ProcessPendingSessions() {
    const auto opening = std::move(pendingOpen_);
    pendingOpen_.clear();
    for (const auto& peer : opening) {
        if (!peer->session()) continue;
        if (peer->idFromQuery()) {
            std::map<std::string, std::string> headers;
            AddMtepHeaders(headers);
            json::Value data(json::objectValue);
            for (const auto& item : kMtepItems) data[item.key] = headers[item.header];
            peer->session()->SendJson(data);
        }
        SendPeerList(*peer, true);
        ReportSessionOpen(*peer->session());
    }
    const auto closing = std::move(pendingClose_);
    pendingClose_.clear();
    for (const auto& peer : closing) ReportAndCloseSession(*peer);
}

void Manager::OnMessage(WebSocketClient* client, const char* data, size_t size) {
    if (!opened_) return;
    const auto peer = FindPeer([client](const Session& session) { return session.UsesClient(client); });
    if (!peer) return;
    kManagerLog(kLogTrace, "Channel(%s) active session(%s, %s:%u) message arrive", ChannelId(), peer->peerId().c_str(),
                peer->userIp().c_str(), peer->port());
    DeliverMessage(*peer, data, size);
}

void Manager::OnMessage(WebSocketConnection* connection, const char* data, size_t size) {
    if (!opened_) return;
    const auto peer = FindPeer([connection](const Session& session) { return session.UsesConnection(connection); });
    if (!peer) return;
    kManagerLog(kLogTrace, "Channel(%s) assive session(%s, %s:%u) message arrive", ChannelId(), peer->peerId().c_str(),
                peer->userIp().c_str(), peer->port());
    DeliverMessage(*peer, data, size);
}

void Manager::DeliverMessage(Peer& peer, const char* data, size_t size) {
    peer.setLastActivity(GetTickMicroseconds());
    Packet packet;
    const size_t consumed = packet.Decode(reinterpret_cast<const uint8_t*>(data), size);
    if (!packet.IsComplete()) {
        // A packet cut short or overrunning its limits is not trusted in part.
        kManagerLog(kLogError, "Channel(%s) %s session(%s, %s:%u) message decode not completed, size %d/%d",
                    ChannelId(), peer.session()->passive ? "passive" : "active", peer.peerId().c_str(),
                    peer.userIp().c_str(), peer.port(), static_cast<int>(consumed), static_cast<int>(size));
        return;
    }
    const base::Message& message = packet.message;
    if (message.ranges.empty() && message.requests.empty() && message.responses.empty()) return;
    // The channel may close the session while handling the message.
    const std::shared_ptr<Session> session = peer.session();
    const std::shared_ptr<Peer> keep = peer.shared_from_this();
    if (listener) listener->onProtocolSessionMessage(session.get(), message);
    if (!message.ranges.empty() && keep->session() == session) SendPeerList(*keep, false);
}

void Manager::OnClose(WebSocketClient* client) {
    if (!opened_) return;
    const auto peer = FindPeer([client](const Session& session) { return session.UsesClient(client); });
    if (!peer) return;
    kManagerLog(kLogTrace, "Channel(%s) active session(%s, %s:%u) closed", ChannelId(), peer->peerId().c_str(),
                peer->userIp().c_str(), peer->port());
    ReportAndCloseSession(*peer);
    RebuildPeerList();
}

void Manager::OnClose(WebSocketConnection* connection) {
    if (!opened_) return;
    const auto peer = FindPeer([connection](const Session& session) { return session.UsesConnection(connection); });
    if (!peer) return;
    kManagerLog(kLogTrace, "Passive session(%s, %s:%u) closed, channel(%s)", peer->peerId().c_str(),
                peer->userIp().c_str(), peer->port(), ChannelId());
    ReportAndCloseSession(*peer);
    RebuildPeerList();
}

// ---- port mapping ----

void Manager::MapSharePort() {
    // With port mapping turned off there is nothing to ask and no failure to report.
    if (mappingInProgress_ || !portMapper_ || !portMapper_->enabled()) return;
    mappingInProgress_ = true;
    context().NoteUpnpMapAsked(static_cast<int32_t>(sharePort_));
    shareMapping_.protocol = "TCP";
    shareMapping_.internalPort = static_cast<uint16_t>(sharePort_);
    shareMapping_.externalPort = static_cast<uint16_t>(sharePort_);
    shareMapping_.leaseDuration = kMappingLease;
    shareMapping_.internalClient = innerIp_;
    portMapper_->map(shareMapping_);
}

void Manager::onMapResult(const tools::upnp::MapInfo& mapping, bool success) {
    mappingInProgress_ = false;
    mappingResults_ += 1;
    kManagerLog(kLogInfo, "Channel(%s) upnp port map completed %s, %d try times, %u => %u, %s", ChannelId(),
                success ? "OK" : "FAILED", mappingResults_, mapping.internalPort, mapping.externalPort,
                mapping.deviceName.c_str());
    context().NoteUpnpMapResult(success, GetTickMicroseconds(), mapping.externalAddress, mapping.externalPort);
    if (success) {
        shareMapping_.externalAddress = mapping.externalAddress;
        externalPort_ = mapping.externalPort;
        if (listener) listener->onProtocolManagerUpnpMap(this, 0);
    } else {
        if (listener) listener->onProtocolManagerUpnpMap(this, 3);
    }
}

void AddLocalAddresses(const std::function<void(const std::string&)>& add) {
    std::vector<core::common::NetworkInterface> interfaces;
    core::common::NetworkHelper::GetNetworkInterfaces(interfaces);
    for (const auto& entry : interfaces) {
        for (const uint32_t address : entry.address) {
            if (IsOwnAddress(address)) add(DottedText(address));
        }
    }
}

}  // namespace protocol::websocket
