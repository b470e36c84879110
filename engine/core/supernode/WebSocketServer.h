#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "engine/core/supernode/AcceptGuard.h"
#include "engine/core/supernode/WebSocketConnection.h"
#include "engine/core/supernode/WebSocketConnectionListener.h"

namespace boost::asio {
class io_context;
}

namespace core::supernode {

// Accepts websocket connections on a TCP port and keeps one
// WebSocketConnection per client, up to guard.maxConnections; connections
// idle for longer than expireTime are closed when the next client arrives.
// Engine thread only.
class WebSocketServer {
public:
    static constexpr int kListenBacklog = 64;
    // Share of the process's file limit this listener's connections may use:
    // peers dial in by the dozen, the local API's players stay first.
    static constexpr size_t kFileLimitPercent = 20;

    WebSocketServer(const std::string& name, boost::asio::io_context& ioService, WebSocketConnectionListener& listener);
    virtual ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    // address: IPv6 (with an optional "%scope") or IPv4 text; anything else
    // is refused. port: in, the wanted port (0 = any); out, the port bound.
    // allowFallback lets a busy port give way to one the system chooses.
    virtual bool Start(const std::string& address, uint32_t& port, bool allowFallback, bool reuseAddress);
    // Closes the listener and every connection without OnClose. Always true.
    virtual bool Stop();
    // Called by a connection that closed itself: OnClose, and it leaves the list.
    virtual void RemoveConnection(WebSocketConnection* connection);

    const std::string name;  // in every log line, "[%s]"
    WebSocketConnectionListener& listener;
    int64_t expireTime = 300000000;  // idle connection limit, microseconds
    // Largest frame or joined message a client may send (bytes); a larger
    // one closes its connection.
    uint64_t maxMessageSize = WebSocketFrame::kMaxMessageSize;
    // Back-off after failed accepts and the connection limit.
    AcceptGuard guard;
    bool stopped = false;
    std::list<std::shared_ptr<WebSocketConnection>> connections;
    std::shared_ptr<WebSocketConnection> pendingConnection;

private:
    class Io;

    void DoAccept();
    void OnAccepted(const std::shared_ptr<WebSocketConnection>& connection, int errorCode,
                    const std::string& errorText);
    void RetryAcceptLater(int milliseconds);
    void ExpireConnections();

    boost::asio::io_context& ioService_;
    std::unique_ptr<Io> io_;
};

}  // namespace core::supernode
