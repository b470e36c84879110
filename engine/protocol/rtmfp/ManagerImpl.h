#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/core/supernode/AcceptGuard.h"
#include "engine/protocol/rtmfp/PeerId.h"
#include "net_status_event.h"

namespace rtmfplib_client {
class peer_listener;
class peer_stream2;
class server_connection;
}  // namespace rtmfplib_client

namespace protocol::base {
class Timer;
}

namespace protocol::rtmfp {

class Manager;
class RtmfpStackHolder;
class Session;

// What both discovery variants share: the server connection, the listener
// for far peers, the learned ids and the peer sets with their limits, and
// the client's connection events. Engine thread only.
class ManagerImpl : public rtmfplib_client::net_status_event {
public:
    static constexpr size_t kMaxConnectingStreams = 15;
    // Open, not admitted sessions are kept up to this many times max peers.
    static constexpr size_t kOpenSessionFactor = 3;
    // Ids one peer list may add, whatever max peers a selector names.
    static constexpr size_t kMaxPeerListLength = 256;

    explicit ManagerImpl(Manager& owner);
    virtual ~ManagerImpl();
    ManagerImpl(const ManagerImpl&) = delete;
    ManagerImpl& operator=(const ManagerImpl&) = delete;

    void on_server_connection(int code) override;
    void on_peer_stream(rtmfplib_client::peer_stream2* stream, int code) override;
    void on_disconnected(rtmfplib_client::peer_stream2* stream, int code) override;
    // The server connection is open; the variant starts its discovery.
    virtual void on_open() {}
    // Takes the shared stack; the variants extend it to start their work.
    virtual bool init();

    bool run_server(const char* address);
    void add_peer_id(const std::string& text);
    void add_peer_id(const PeerId& id);
    void connect_pending_peers();
    // Admits the peer of an open session; false when it cannot be.
    bool pin_peer(const PeerId& id);
    // Forgets the peer's session; with session given, only when the entry is
    // that session (a second stream of an admitted peer must not unseat it).
    void close_peer(const PeerId& id, const Session* session = nullptr);
    void update_node_count();

    // How many ids one peer list may add, and how many may wait: twice max
    // peers (the most a heartbeat asks for), at most kMaxPeerListLength.
    // Longer lists from a server or a peer are cut.
    size_t PeerListLimit() const;
    int32_t MaxPeers() const;

    Manager& owner;
    std::shared_ptr<RtmfpStackHolder> stack;
    rtmfplib_client::server_connection* connection = nullptr;
    rtmfplib_client::peer_listener* listener = nullptr;
    std::deque<PeerId> pending_ids;
    std::list<rtmfplib_client::peer_stream2*> connecting_streams;
    std::map<PeerId, std::shared_ptr<Session>> open_sessions;
    std::map<PeerId, std::shared_ptr<Session>> fixed_sessions;
    int64_t request_time = 0;  // engine µs of the outstanding server request; 0 none
    // Caps the streams far peers open to the listener (and those it dials)
    // at kOpenSessionFactor times max peers, as every engine listener is capped.
    core::supernode::AcceptGuard stream_guard{"rtmfp", 0};

protected:
    void LogOperationFailure(const char* operation, uint32_t line = __builtin_LINE()) const;
    const std::string& GroupId() const;
    // Arms timer, one of this variant's, for milliseconds. The wait holds
    // the manager, which lives until the wait has ended; when it ends
    // uncancelled, task runs on the manager's variant. A wait whose variant
    // has gone (closed or replaced) makes no call and leaves its timer be.
    void ArmDiscoveryWait(base::Timer& timer, int64_t milliseconds, std::function<void(ManagerImpl&)> task);

private:
    struct WaitToken : std::enable_shared_from_this<WaitToken> {};
    bool IsKnown(const PeerId& id) const;
    void AnnounceLocalAddresses();
    // Removes the session's stream from it and gives the stream back.
    static void DetachAndRelease(Session& session);
    void ReleaseAll();

    // Alive as long as this variant: the waits are armed on it.
    std::shared_ptr<WaitToken> wait_token_ = std::make_shared<WaitToken>();
};

}  // namespace protocol::rtmfp
