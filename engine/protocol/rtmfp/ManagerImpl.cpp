#include "engine/protocol/rtmfp/ManagerImpl.h"

#include <algorithm>

#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/protocol/base/EventListener.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/base/Timer.h"
#include "engine/protocol/rtmfp/Manager.h"
#include "engine/protocol/rtmfp/RtmfpStackCore.h"
#include "engine/protocol/rtmfp/Session.h"
#include "engine/protocol/websocket/Manager.h"
#include "peer_listener.h"
#include "peer_stream.h"
#include "server_connection.h"

namespace protocol::rtmfp {

using namespace core::common::log_names;
using core::common::LogSite;
using rtmfplib_client::peer_stream2;

namespace {

constexpr LogScope kManagerImplLog{"protocol::rtmfp::ManagerImpl"};

}  // namespace

ManagerImpl::ManagerImpl(Manager& owner) : owner(owner) {}

ManagerImpl::~ManagerImpl() { ReleaseAll(); }

void ManagerImpl::ArmDiscoveryWait(base::Timer& timer, int64_t milliseconds, std::function<void(ManagerImpl&)> task) {
    timer.ArmFor(*wait_token_, milliseconds, [manager = owner.SharedSelf(), task = std::move(task)](WaitToken&) {
        if (manager->impl) task(*manager->impl);
    });
}

void ManagerImpl::ReleaseAll() {
    pending_ids.clear();
    for (peer_stream2* stream : connecting_streams) stream->release();
    connecting_streams.clear();
    for (auto* sessions : {&fixed_sessions, &open_sessions}) {
        for (auto& entry : *sessions) DetachAndRelease(*entry.second);
    }
    if (listener != nullptr) listener->release();
    listener = nullptr;
    if (connection != nullptr) connection->release();
    connection = nullptr;
    fixed_sessions.clear();
    open_sessions.clear();
    stack.reset();
}

void ManagerImpl::LogOperationFailure(const char* operation, uint32_t line) const {
    kManagerImplLog(LogSite(kLogError, line), "ErrorDetect::Operation failed @%s:%d", operation,
                    static_cast<int>(line));
}

const std::string& ManagerImpl::GroupId() const { return owner.meta().GetOrigin().p2pGroupId; }

int32_t ManagerImpl::MaxPeers() const { return owner.maxPeers; }

size_t ManagerImpl::PeerListLimit() const {
    return std::min(2 * static_cast<size_t>(std::max(MaxPeers(), 1)), kMaxPeerListLength);
}

void ManagerImpl::DetachAndRelease(Session& session) { session.DetachStream(); }

bool ManagerImpl::init() {
    if (stack) return true;
    auto holder = RtmfpStackCore::instance(owner.ioService);
    if (!holder || holder->stack() == nullptr) return false;
    stack = std::move(holder);
    return true;
}

bool ManagerImpl::run_server(const char* address) {
    if (!stack) {
        LogOperationFailure("run_server");
        return false;
    }
    if (owner.state != Manager::kStateConnecting) {
        LogOperationFailure("run_server");
        return false;
    }
    kManagerImplLog(kLogInfo, "Connect to rtmfp server %s, for channel(%s)", address, owner.ChannelId());
    if (connection != nullptr) {
        LogOperationFailure("run_server");
        connection->release();
        connection = nullptr;
    }
    connection = owner.connectionFactory(stack->stack());
    if (connection == nullptr) {
        LogOperationFailure("run_server");
        return false;
    }
    connection->set_event_handler(this);
    AnnounceLocalAddresses();
    connection->connect((std::string("rtmfp://") + address).c_str());
    return true;
}

// An engine that listens on one address is known to its peers by that one
// only, so an engine kept on loopback never sends its peers elsewhere; one
// that listens on every address announces every usable interface address.
void ManagerImpl::AnnounceLocalAddresses() {
    const std::string& listen = owner.pool->GetEnvironment().GetSettings().listenAddress;
    if (!listen.empty() && listen != "0.0.0.0" && listen != "::") {
        connection->add_local_address(listen.c_str());
        return;
    }
    websocket::AddLocalAddresses([this](const std::string& local) { connection->add_local_address(local.c_str()); });
}

void ManagerImpl::on_server_connection(int code) {
    if (code != 0) {
        kManagerImplLog(kLogError, "Connect to server failed %d, channel(%s)", code, owner.ChannelId());
        owner.state = Manager::kStateFailed;
        if (connection != nullptr) connection->release();
        connection = nullptr;
    } else {
        if (listener != nullptr) listener->release();
        listener = connection->create_listener();
        if (listener != nullptr) {
            listener->listen(GroupId().c_str(), connection);
            listener->set_event_handler(this);
        }
        if (const uint8_t* own = connection->local_peer_id()) {
            owner.idText = PeerIdToHex(PeerIdFromBytes(own));
        } else {
            LogOperationFailure("on_server_connection");
        }
        kManagerImplLog(kLogInfo, "Connect to server, ID: %s; Listen with group id %s, channel(%s)",
                        owner.idText.c_str(), GroupId().c_str(), owner.ChannelId());
        on_open();
    }
    if (owner.listener) owner.listener->onProtocolManagerOpen(&owner, code);
}

bool ManagerImpl::IsKnown(const PeerId& id) const {
    if (fixed_sessions.count(id) != 0 || open_sessions.count(id) != 0) return true;
    if (std::find(pending_ids.begin(), pending_ids.end(), id) != pending_ids.end()) return true;
    return std::any_of(connecting_streams.begin(), connecting_streams.end(),
                       [&id](peer_stream2* stream) { return PeerIdFromBytes(stream->peer_id()) == id; });
}

void ManagerImpl::add_peer_id(const std::string& text) { add_peer_id(PeerIdFromHex(text)); }

void ManagerImpl::add_peer_id(const PeerId& id) {
    if (fixed_sessions.size() >= static_cast<size_t>(std::max(MaxPeers(), 0))) return;
    if (IsKnown(id)) return;
    // Ids wait only while a heartbeat's worth of them can still be used.
    if (pending_ids.size() >= PeerListLimit()) return;
    kManagerImplLog(kLogTrace, "Add new peer id: %s", PeerIdToHex(id).c_str());
    pending_ids.push_back(id);
    connect_pending_peers();
}

void ManagerImpl::connect_pending_peers() {
    // Streams come only from a connected server connection; ids wait.
    if (connection == nullptr || !connection->is_connected()) return;
    while (!pending_ids.empty() && connecting_streams.size() < kMaxConnectingStreams) {
        peer_stream2* stream = connection->create_stream();
        if (stream == nullptr) return;
        stream->set_event_handler(this);
        const PeerId id = pending_ids.front();
        stream->play(id.data(), GroupId().c_str(), connection);
        pending_ids.pop_front();
        connecting_streams.push_back(stream);
    }
}

void ManagerImpl::on_peer_stream(peer_stream2* stream, int code) {
    const auto connecting = std::find(connecting_streams.begin(), connecting_streams.end(), stream);
    if (connecting != connecting_streams.end()) {
        connecting_streams.erase(connecting);
        connect_pending_peers();
    } else {
        stream->set_event_handler(this);
    }
    stream_guard.maxConnections = kOpenSessionFactor * static_cast<size_t>(std::max(MaxPeers(), 0));
    if (code == 0 && stream_guard.Admit(open_sessions.size(), PeerIdToHex(PeerIdFromBytes(stream->peer_id())))) {
        auto session = std::make_shared<Session>(owner, stream);
        if (session->Open()) open_sessions.emplace(session->peerId(), session);
        return;
    }
    kManagerImplLog(kLogTrace, "Drop an new peer: %s with code %d",
                    PeerIdToHex(PeerIdFromBytes(stream->peer_id())).c_str(), code);
    stream->release();
    update_node_count();
}

bool ManagerImpl::pin_peer(const PeerId& id) {
    const auto open = open_sessions.find(id);
    if (open == open_sessions.end()) {
        LogOperationFailure("pin_peer");
        return false;
    }
    if (fixed_sessions.size() < static_cast<size_t>(std::max(MaxPeers(), 0))) {
        const std::shared_ptr<Session> session = open->second;
        const bool inserted = fixed_sessions.emplace(id, session).second;
        open_sessions.erase(open);
        if (!inserted) return false;
        if (owner.listener) owner.listener->onProtocolSessionOpen(session.get());
        return true;
    }
    kManagerImplLog(kLogInfo, "Drop an fixed peer: %s, channel(%s)", open->second->remoteId.c_str(), owner.ChannelId());
    update_node_count();
    return false;
}

void ManagerImpl::close_peer(const PeerId& id, const Session* session) {
    bool removed = false;
    for (auto* sessions : {&fixed_sessions, &open_sessions}) {
        const auto found = sessions->find(id);
        if (removed || found == sessions->end()) continue;
        if (session != nullptr && found->second.get() != session) continue;
        sessions->erase(found);
        removed = true;
    }
    if (!removed) LogOperationFailure("close_peer");
    update_node_count();
}

void ManagerImpl::update_node_count() {
    const size_t count = pending_ids.size() + connecting_streams.size() + open_sessions.size() + fixed_sessions.size();
    owner.context().SetNodeCount(core::supernode::Context::Transport::kRtmfp, static_cast<int32_t>(count));
}

void ManagerImpl::on_disconnected(peer_stream2* stream, int code) {
    if (stream == nullptr) {
        kManagerImplLog(kLogInfo, "server session disconnect: %d, channel(%s)", code, owner.ChannelId());
        owner.state = Manager::kStateFailed;
        if (owner.listener) owner.listener->onProtocolManagerClose(&owner);
        return;
    }
    const PeerId id = PeerIdFromBytes(stream->peer_id());
    bool admitted = true;
    auto found = fixed_sessions.find(id);
    if (found == fixed_sessions.end()) {
        admitted = false;
        found = open_sessions.find(id);
        if (found == open_sessions.end()) {
            LogOperationFailure("on_disconnected");
            stream->close(code);
            update_node_count();
            return;
        }
    }
    const std::shared_ptr<Session> session = found->second;
    (admitted ? fixed_sessions : open_sessions).erase(found);
    session->DetachStream();
    kManagerImplLog(kLogInfo, "peer stream [%s] disconnect: %d, channel(%s)", session->remoteId.c_str(), code,
                    owner.ChannelId());
    if (admitted && owner.listener) owner.listener->onProtocolSessionClose(session.get());
    update_node_count();
}

}  // namespace protocol::rtmfp
