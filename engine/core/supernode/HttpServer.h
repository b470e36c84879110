#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "engine/core/supernode/AcceptGuard.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/core/supernode/HttpConnectionListener.h"

namespace boost::asio {
class io_context;
}

namespace core::supernode {

class HttpConnectionIoPool;

// The TCP listener of the engine's local HTTP interface: binds (with a backup
// port and then a system-chosen one), accepts, keeps one HttpConnection per
// client and closes idle ones. A 500 ms watchdog restarts the listener after
// the device slept or the engine thread stalled. It must be stopped before it
// is destroyed. Engine thread only.
class HttpServer {
public:
    // Where the server listens when no address is configured.
    static constexpr const char* kDefaultListenAddress = "127.0.0.1";
    // Connects the kernel queues until they are accepted. One that finds
    // the queue full is dropped, and TCP tries it again only after 1 s, then
    // 3 s: with a thousand clients connecting at once the player's connect
    // waits its turn in a queue this long instead (the system may cap it,
    // at net.core.somaxconn).
    static constexpr int kListenBacklog = 1024;
    // Most clients accepted in one turn of the engine.
    static constexpr int kAcceptsPerTurn = 32;
    // Watchdog period and the tick gap that counts as a sleep (microseconds).
    static constexpr int64_t kWatchdogPeriod = 500000;
    static constexpr int64_t kSleepGap = 3000000;
    // Pause before binding again when a restart could not take its port.
    static constexpr int kRestartRetryMilliseconds = 200;
    // Share of the process's file limit this listener's connections may use.
    static constexpr size_t kFileLimitPercent = 50;
    // A request's head and body must arrive within this time of its first
    // byte (microseconds); slower clients are closed.
    static constexpr int64_t kRequestTimeout = 10000000;
    // A write that makes no progress for this long ends the connection.
    static constexpr int64_t kWriteTimeout = 60000000;
    // Most bytes all connections together hold for requests they are still
    // reading (heads and bodies); past it the oldest of them are closed.
    static constexpr int64_t kUnfinishedBudget = 8 * 1048576;

    HttpServer(const std::string& name, boost::asio::io_context& ioService, HttpConnectionListener* listener);
    virtual ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // address: IPv4 or IPv6 text (IPv6 may carry "%scope"); empty means the
    // default listen address. port: in, the wanted port (0 = any); out, the
    // port bound. allowFallback permits the backup and a system-chosen port.
    virtual bool Start(const std::string& address, uint32_t& port, bool allowFallback, bool reuseAddress);
    virtual bool Stop();
    virtual void RemoveConnection(const std::shared_ptr<HttpConnection>& connection);
    virtual bool Restart();
    // Whether the listening socket is healthy: false within 3 s of a detected
    // sleep, or when its receive-buffer option cannot be read and written.
    bool CheckAcceptor();
    // Restart from a handler that must not restart inside itself: posts one
    // restart; further requests before it ran join that one.
    void RequestRestart();
    // The sockets and buffers its connections are made with.
    const std::shared_ptr<HttpConnectionIoPool>& IoPool() const { return ioPool_; }

    const std::string name;  // in log lines and the "Server:" header
    HttpConnectionListener* const listener;

    // How the server runs its connections; given before Start.
    struct Settings {
        bool keepAlive = false;                        // default of new connections
        bool autoActive = true;                        // restart after a sleep or an accept failure
        int32_t maxRequests = 10;                      // most requests per keep-alive connection
        uint32_t backupPort = 0;                       // second port tried; 0 = system-chosen
        int64_t expireTime = 300000000;                // idle connection limit, microseconds
        int64_t requestTimeout = kRequestTimeout;      // microseconds
        int64_t writeTimeout = kWriteTimeout;          // microseconds
        int64_t unfinishedBudget = kUnfinishedBudget;  // bytes
    };
    void UseSettings(const Settings& settings) { settings_ = settings; }
    const Settings& GetSettings() const { return settings_; }

    bool IsStopped() const { return stopped_; }
    uint32_t Port() const { return port_; }                  // port actually listened on
    const std::string& Address() const { return address_; }  // address of the last successful Start
    // Uptime microseconds of the last gap between watchdog ticks that
    // counted as a sleep.
    int64_t LastSleepTime() const { return lastSleepTime_; }
    const std::list<std::shared_ptr<HttpConnection>>& Connections() const { return connections_; }

    // Called by a connection whose bytes held for the request it is reading
    // changed by change. Past the budget the connections that hold such
    // bytes are closed, the one whose request began first first; false when
    // that is the caller, which then closes itself.
    bool HoldUnfinished(HttpConnection& connection, int64_t change);
    int64_t UnfinishedBytes() const { return unfinishedBytes_; }

private:
    friend struct HttpServerTestAccess;
    class Io;

    void DoAccept();
    void AcceptWaiting(uint64_t generation);
    void WaitForClients(uint64_t generation);
    void OnAcceptFailed(int errorCode, const std::string& errorText);
    // now: the accept's time, engine microseconds.
    void Adopt(const std::shared_ptr<HttpConnection>& connection, int64_t now);
    bool MakeRoomForConnection(const std::string& peer);
    bool CloseOldestIdleConnection(const char* reason);
    bool CloseOldestUnfinishedRequest(const char* reason);
    using ConnectionList = std::list<std::shared_ptr<HttpConnection>>;
    // The connection that eligible picks whose time by since is earliest;
    // end() when eligible picks none.
    ConnectionList::iterator FindOldest(bool (HttpConnection::*eligible)() const,
                                        int64_t (HttpConnection::*since)() const);
    void CloseForRoom(ConnectionList::iterator connection, const char* what, const char* reason);
    void RetryAcceptLater(int milliseconds);
    void ExpireConnections();
    void ExpireConnections(int64_t now);
    void CloseSlowConnections();
    void ArmWatchdog();
    void OnWatchdog();
    void GiveBackMemoryWhenIdle();

    Settings settings_;
    // Back-off after failed accepts and the most connections kept at once
    // (guard_.maxConnections, below the process's file limit); a new client
    // past it closes the oldest idle one.
    AcceptGuard guard_;
    bool stopped_ = false;
    uint32_t port_ = 0;
    std::string address_;
    int64_t lastTickTime_ = 0;  // uptime microseconds of the last watchdog tick
    int64_t lastSleepTime_ = 0;
    ConnectionList connections_;
    // Bytes the connections hold for requests they are still reading.
    int64_t unfinishedBytes_ = 0;
    std::shared_ptr<HttpConnection> pendingConnection_;
    boost::asio::io_context& ioService_;
    std::unique_ptr<Io> io_;
    std::shared_ptr<HttpConnectionIoPool> ioPool_;
    // Counts listening sockets: an accept started on an earlier one (before
    // a restart) no longer owns the accepting.
    uint64_t acceptGeneration_ = 0;
    bool restartPending_ = false;
    // A client was served since memory was last given back.
    bool servedSinceTrim_ = false;
};

}  // namespace core::supernode
