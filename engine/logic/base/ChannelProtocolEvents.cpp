// The channel as the listener of its protocol pool: peers follow the
// sessions, failed managers are reopened, messages reach the piece flow and
// each stage of the channel's progress is reported once.
#include <arpa/inet.h>

#include <algorithm>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/Peer.h"
#include "engine/protocol/base/Manager.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/base/Session.h"

namespace logic::base {

using core::common::GetTickMicroseconds;
using namespace core::common::log_names;

namespace {

constexpr LogScope kChannelProtocolEventsLog{"logic::base::Channel"};

constexpr int32_t kProtocolRtmfp = 2;
constexpr int32_t kProtocolWebsocket = 3;
constexpr int64_t kRangesTriggerInterval = 300000;  // µs between schedules woken by new ranges

// "host:port" with a dotted IPv4 host; names and malformed texts give false.
bool SplitIpv4Endpoint(const std::string& endpoint, std::string& address, uint16_t& port) {
    const size_t colon = endpoint.rfind(':');
    const std::string host = endpoint.substr(0, colon);
    in_addr parsed{};
    if (host.empty() || inet_pton(AF_INET, host.c_str(), &parsed) != 1) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&parsed.s_addr);
    char text[16];
    snprintf(text, sizeof(text), "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    address = text;
    port = 0;
    if (colon != std::string::npos) {
        const unsigned long value = strtoul(endpoint.c_str() + colon + 1, nullptr, 10);
        port = value <= 65535 ? static_cast<uint16_t>(value) : 0;
    }
    return true;
}

}  // namespace

std::shared_ptr<Peer> Channel::FindPeer(PeerList& list, const protocol::base::Session* session) {
    for (const std::shared_ptr<Peer>& peer : list) {
        if (peer->session().get() == session) return peer;
    }
    return nullptr;
}

int32_t Channel::CountPeersOf(const PeerList& list, int32_t protocolType) const {
    return static_cast<int32_t>(
        std::count_if(list.begin(), list.end(), [protocolType](const std::shared_ptr<Peer>& peer) {
            return peer->session() && peer->session()->GetProtocolType() == protocolType;
        }));
}

// Removes the peers of one protocol (or only the one wrapping a session),
// releasing what was asked of them; returns how many went.
int32_t Channel::RemovePeersOf(PeerList& list, int32_t protocolType, const protocol::base::Session* only) {
    int32_t removed = 0;
    for (auto it = list.begin(); it != list.end();) {
        const std::shared_ptr<Peer> peer = *it;
        const bool match = only != nullptr ? peer->session().get() == only
                                           : peer->session() && peer->session()->GetProtocolType() == protocolType;
        if (!match) {
            ++it;
            continue;
        }
        ReleasePeerPieces(peer);
        it = list.erase(it);
        ++removed;
    }
    return removed;
}

void Channel::StoreServerAddresses() {
    std::string address;
    uint16_t port = 0;
    if (SplitIpv4Endpoint(context_.GetConnections().trackerServerHost, address, port)) {
        traffic_.setTrackerServer(address, port);
    }
    if (SplitIpv4Endpoint(context_.GetConnections().rtmfpServerHost, address, port)) {
        traffic_.setRtmfpServer(address, port);
    }
}

void Channel::onProtocolSelectorOpen(int32_t code) {
    const auto& connections = context_.GetConnections();
    if (!peers_.pool || !peers_.pool->IsInitialized()) return;
    kChannelProtocolEventsLog(kLogInfo, "[%s]Protocol selector(%s) open, channel(%s), code(%d), %s", GetKindName(),
                              connections.selectorServerHost.c_str(), id.c_str(), code,
                              peers_.opened && code != 0 ? "FAILED" : "OK");
    if (code != 0) return;
    if (connections.selectorConnectedTime > 0) {
        SendStageOnce(kStageSelector, connections.selectorServerHost, connections.selectorConnectedTime);
    }
    StoreServerAddresses();
}

// One pending reopen at a time: arming again replaces the earlier manager.
void Channel::ArmManagerReopen(protocol::base::Manager* manager) {
    std::weak_ptr<protocol::base::Manager> weakManager = manager->weak_from_this();
    scheduleTimer_.ArmFor(*this, kManagerReopenDelay, [weakManager](Channel& self) {
        std::shared_ptr<protocol::base::Manager> target = weakManager.lock();
        if (target) self.OnScheduleTimeout(0, target.get());
    });
}

void Channel::OnScheduleTimeout(int error, protocol::base::Manager* manager) {
    if (!peers_.opened || manager == nullptr) return;
    kChannelProtocolEventsLog(kLogError, "[%s]Protocol(%s) schedule timeout, channel(%s), reopen again ...",
                              GetKindName(), manager->GetProtocolName(), id.c_str());
    manager->Open();
}

void Channel::onProtocolManagerOpen(protocol::base::Manager* manager, int32_t code) {
    const auto& connections = context_.GetConnections();
    if (!peers_.pool || !peers_.pool->IsInitialized() || manager == nullptr) return;
    kChannelProtocolEventsLog(kLogInfo, "[%s]Protocol manager(%s://%s) open, channel(%s), code(%d), %s", GetKindName(),
                              manager->GetProtocolName(), manager->idText.c_str(), id.c_str(), code,
                              peers_.opened && code != 0 ? "try open after 10 seconds..." : "OK");
    if (code != 0) {
        if (peers_.opened) ArmManagerReopen(manager);
        return;
    }
    if (manager->protocolType == kProtocolRtmfp) {
        if (!manager->idText.empty()) {
            context_.SetPeerId(core::supernode::Context::Transport::kRtmfp, manager->idText);
        }
        if (connections.rtmfpServerConnectedTime > 0) {
            SendStageOnce(kStageRtmfpServer, connections.rtmfpServerHost, connections.rtmfpServerConnectedTime);
        }
    } else if (manager->protocolType == kProtocolWebsocket && connections.trackerServerConnectedTime > 0) {
        SendStageOnce(kStageTracker, connections.trackerServerHost, connections.trackerServerConnectedTime);
    }
}

void Channel::onProtocolManagerUpnpMap(protocol::base::Manager* manager, int32_t code) {
    if (!peers_.pool || !peers_.pool->IsInitialized() || !GetEnvironment().GetSettings().playFrameStageReport) return;
    SendStage(kStageUpnp, context_.GetConnections().upnpMappedAddress, context_.GetConnections().upnpMappedOutPort,
              code != 0 ? -1 : 0);
}

void Channel::onProtocolManagerClose(protocol::base::Manager* manager) {
    if (!peers_.pool || !peers_.pool->IsInitialized() || manager == nullptr) return;
    const bool cdn = manager->IsCdn();
    PeerList& list = ListFor(cdn);
    const int32_t removed = RemovePeersOf(list, manager->protocolType, nullptr);
    if (removed > 0) {
        CountPieceOwners(true);
        if (!cdn) {
            traffic_.updateSessionCount(*reportClient_, manager->protocolType,
                                        CountPeersOf(list, manager->protocolType), 1);
        }
    }
    kChannelProtocolEventsLog(kLogInfo, "[%s]Protocol manager(%s://%s) close, remove %d session(s), channel(%s), %s",
                              GetKindName(), manager->GetProtocolName(), manager->idText.c_str(), removed, id.c_str(),
                              peers_.opened ? "try open after 10 seconds..." : "exit");
    if (peers_.opened) ArmManagerReopen(manager);
}

void Channel::onProtocolSessionOpen(protocol::base::Session* session) {
    const auto& connections = context_.GetConnections();
    if (!peers_.pool || !peers_.pool->IsInitialized() || session == nullptr) return;
    const int32_t protocol = session->GetProtocolType();
    if (protocol == kProtocolRtmfp && connections.gatherServerConnectedTime > 0 &&
        (player_.stageFlags & (1u << kStageGather)) == 0) {
        if (GetEnvironment().GetSettings().playFrameStageReport) {
            player_.stageFlags |= 1u << kStageGather;
        } else {
            SendStageOnce(kStageGather, connections.gatherServerHost, connections.gatherServerConnectedTime);
        }
    }
    session->GetTerminalType();
    const bool cdn = session->IsCdn();
    PeerList& list = ListFor(cdn);
    std::shared_ptr<Peer> peer = FindPeer(list, session);
    if (peer) {
        peer->setFailureCount(0);
    } else {
        peer = std::make_shared<Peer>();
        peer->setSession(session->shared_from_this());
        list.push_back(peer);
    }
    peer->setLastActiveTime(GetTickMicroseconds());
    if (!cdn) traffic_.updateSessionCount(*reportClient_, protocol, CountPeersOf(list, protocol), 1);
    if (GetEnvironment().P2pEnabled() && !CurrentRanges().ranges.empty()) {
        peer->CountSentMessage(CurrentRanges());
        session->SendMessage(CurrentRanges());
    }
    PostSchedule(!cdn);
}

void Channel::onProtocolSessionClose(protocol::base::Session* session) {
    if (!peers_.pool || !peers_.pool->IsInitialized() || session == nullptr) return;
    const bool cdn = session->IsCdn();
    PeerList& list = ListFor(cdn);
    const int32_t protocol = session->GetProtocolType();
    if (RemovePeersOf(list, protocol, session) == 0) return;
    CountPieceOwners(true);
    if (!cdn) traffic_.updateSessionCount(*reportClient_, protocol, CountPeersOf(list, protocol), 1);
}

void Channel::onProtocolSessionMessage(protocol::base::Session* session, const protocol::base::Message& message) {
    if (!peers_.pool || !peers_.pool->IsInitialized() || session == nullptr) return;
    kChannelProtocolEventsLog(kLogTrace,
                              "[%s]onProtocolSessionMessage for from(%s://%s/%s) channel(%s), %d range(s), %d "
                              "request(s), %d response(s)",
                              GetKindName(), session->GetProtocolName(), session->addressText.c_str(),
                              session->remoteId.c_str(), id.c_str(), static_cast<int>(message.ranges.size()),
                              static_cast<int>(message.requests.size()), static_cast<int>(message.responses.size()));
    session->GetTerminalType();
    const bool cdn = session->IsCdn();
    const std::shared_ptr<Peer> peer = FindPeer(ListFor(cdn), session);
    if (!peer) return;
    const int64_t now = GetTickMicroseconds();
    peer->setLastActiveTime(now);
    peer->CountReceivedMessage(message);
    if (!message.responses.empty() && message.responses.front().partialOffset >= 0) {
        StoreArrivingBytes(message);
        return;
    }
    const int32_t newPieces = message.ranges.empty() ? 0 : OnPeerRanges(now, peer, message);
    if (GetEnvironment().P2pEnabled() && !message.requests.empty()) {
        if (player_.urgentIncompleteCount >= 1 && !context_.GetTuning().p2pUrgentUploadEnabled) {
            DeclinePeerRequests(*peer, message);
        } else {
            OnPeerRequests(now, peer, message);
        }
    }
    if (!message.responses.empty() && OnPieceResponse(now, peer, message) > 0) peers_.rangesStale = true;
    bool wake = !message.responses.empty();
    if (!wake && newPieces > 0 && now - player_.rangesTriggerTime > kRangesTriggerInterval) wake = true;
    if (!wake) return;
    player_.rangesTriggerTime = now;
    PostSchedule(!cdn);
}

// An answer without data tells the asker at once to look elsewhere; silence
// would leave the piece and the asker's only request slot with us until its
// receive time-out.
void Channel::DeclinePeerRequests(Peer& peer, const protocol::base::Message& message) {
    protocol::base::Message answer;
    for (const protocol::base::Message::Request& request : message.requests) {
        protocol::base::Message::Response& response = answer.responses.emplace_back();
        response.pieceId = request.pieceId;
        response.pieceType = request.pieceType;
    }
    peer.CountSentMessage(answer);
    if (peer.session()) peer.session()->SendMessage(answer);
}

void Channel::onProtocolSessionStreamStatus(protocol::base::Session* session,
                                            const protocol::base::StreamStatusReport& report) {
    kChannelProtocolEventsLog(kLogError, "Unimplied onProtocolSessionStreamStatus is called");
}

}  // namespace logic::base
