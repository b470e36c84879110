#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/core/supernode/HttpDownloaderListener.h"
#include "engine/core/supernode/WebSocketClientListener.h"
#include "engine/core/supernode/WebSocketConnectionListener.h"
#include "engine/protocol/base/Manager.h"
#include "engine/protocol/base/Message.h"
#include "engine/protocol/base/Timer.h"
#include "engine/tools/upnp/MapEventListener.h"
#include "engine/tools/upnp/MapInfo.h"

namespace core::supernode {
class Context;
class HttpDownloader;
class MetaData;
}  // namespace core::supernode

namespace tools::upnp {
class MapService;
}

namespace protocol::websocket {

class Peer;
class Server;
class Session;

// The websocket P2P transport of one channel: finds players of the same
// stream through the tracker, keeps a table of known peers, dials some of
// them, accepts peers that dial its share server, and hands every session
// that passes the same-client check to the channel. Engine thread only.
class Manager : public base::Manager,
                public core::supernode::HttpDownloaderListener,
                public core::supernode::WebSocketClientListener,
                public core::supernode::WebSocketConnectionListener,
                public tools::upnp::MapEventListener {
public:
    static constexpr int32_t kTrackerTimerId = 1;
    static constexpr int32_t kMaintenanceTimerId = 2;
    static constexpr int32_t kPendingTimerId = 3;
    static constexpr int64_t kMaintenanceInterval = 5000;   // ms
    static constexpr int64_t kPendingDelay = 10;            // ms
    static constexpr int64_t kRedialInterval = 60000000;    // µs between dials of one peer
    static constexpr int64_t kPeerListInterval = 10000000;  // µs between unforced peer lists to one peer
    static constexpr int32_t kMaxAttempts = 5;
    static constexpr int32_t kMaxClosedSessions = 3;
    static constexpr int32_t kDefaultTrackerInterval = 30;  // s
    static constexpr uint32_t kDefaultSharePort = 1443;
    static constexpr int32_t kMappingLease = 43200;  // s
    static constexpr const char* kTrackerTag = "websocket::tracker";
    static constexpr const char* kServerName = "share";

    Manager(boost::asio::io_context& ioService, base::Pool* pool, base::EventListener* listener);
    ~Manager() override;

    void OnTimer(int32_t timerId, base::Timer* timer, int error) override;
    bool Open() override;
    bool Close() override;
    void OnHttpComplete(core::supernode::HttpDownloader* download) override;
    void OnOpen(core::supernode::WebSocketClient* client, int error) override;
    void OnMessage(core::supernode::WebSocketClient* client, const char* data, size_t size) override;
    void OnClose(core::supernode::WebSocketClient* client) override;
    bool OnOpen(core::supernode::WebSocketConnection* connection) override;
    void OnClose(core::supernode::WebSocketConnection* connection) override;
    void OnMessage(core::supernode::WebSocketConnection* connection, const char* data, size_t size) override;
    void onMapResult(const tools::upnp::MapInfo& mapping, bool success) override;

    void AddMtepHeaders(std::map<std::string, std::string>& headers) const;
    void RebuildPeerList();
    void SendPeerList(Peer& peer, bool force);
    void ProcessPendingSessions();
    // The tracker URL with its query in key order.
    std::string BuildTrackerUrl() const;
    void RequestTracker();
    void ParseTrackerResponse(const std::string& body);
    void CheckPeers();
    void MapSharePort();

    core::supernode::Context& context() const;
    core::supernode::MetaData& meta() const;
    const std::string& peerId() const { return idText; }

    // Peers known from the tracker or by their dial, by lower-cased peer id.
    const std::map<std::string, std::shared_ptr<Peer>>& Peers() const { return peers_; }
    uint32_t SharePort() const { return sharePort_; }        // where the share server listens
    uint32_t ExternalPort() const { return externalPort_; }  // the share port as mapped on the router
    const std::string& InternetIp() const { return internetIp_; }
    int32_t TrackerInterval() const { return trackerInterval_; }  // s
    int32_t LiveSessionCount() const { return liveSessionCount_; }
    bool MappingInProgress() const { return mappingInProgress_; }
    int64_t ConnectTimeout() const { return connectTimeout_; }  // µs

private:
    friend struct ManagerTestAccess;

    bool opened_ = false;
    std::shared_ptr<core::supernode::HttpDownloader> trackerRequest_;
    std::shared_ptr<Server> shareServer_;
    std::map<std::string, std::shared_ptr<Peer>> peers_;  // by lower-cased peer id
    std::list<std::shared_ptr<Peer>> pendingOpen_;        // accepted, not yet announced
    std::list<std::shared_ptr<Peer>> pendingClose_;       // refused after the handshake
    base::Timer trackerTimer_;
    base::Timer maintenanceTimer_;
    base::Timer pendingTimer_;
    std::string innerIp_;     // own LAN address
    std::string internetIp_;  // own public address as the tracker sees it
    base::Message emptyMessage_;
    std::shared_ptr<tools::upnp::MapService> portMapper_;
    tools::upnp::MapInfo shareMapping_;
    std::string peerListPacket_;
    bool mappingInProgress_ = false;
    int64_t connectTimeout_ = 10000000;  // µs a dial counts as alive before its socket opens
    int64_t trackerRequestStart_ = 0;    // engine µs
    bool managerOpenReported_ = false;
    int32_t liveSessionCount_ = 0;
    uint32_t sharePort_ = kDefaultSharePort;
    uint32_t externalPort_ = 0;
    int32_t trackerInterval_ = kDefaultTrackerInterval;  // s
    int32_t mappingResults_ = 0;

    void MakePeerId();
    // Where the share server listens: the engine's listen address.
    std::string ShareAddress() const;
    void StartShareServer();
    void FindInnerIp();
    void OnTrackerTimer();
    void DropTrackerRequest(const char* reason);
    std::shared_ptr<Peer> FindPeer(const std::function<bool(const Session&)>& uses) const;
    // Reports the close of the peer's session to the channel and closes it.
    void ReportAndCloseSession(Peer& peer);
    void ReportSessionOpen(Session& session);
    void WriteNodeCount();
    std::vector<std::shared_ptr<Peer>> PeersWithSession() const;
    void RecountLiveSessions(bool& removed);
    void DialIdlePeers(int64_t now);
    void DeliverMessage(Peer& peer, const char* data, size_t size);
    bool AcceptPassive(core::supernode::WebSocketConnection& connection);
    const char* ChannelId() const;
};

// Passes the dotted text of every address of the interfaces that are up,
// except 255.255.255.255, 0.0.0.0 and 127.0.0.1, to add, in interface order.
void AddLocalAddresses(const std::function<void(const std::string&)>& add);

}  // namespace protocol::websocket
