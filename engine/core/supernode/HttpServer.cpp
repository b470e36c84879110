#include "engine/core/supernode/HttpServer.h"

#include <malloc.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

#include "engine/core/common/Clock.h"
#include "engine/core/common/EngineThread.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/core/common/TimeFormat.h"
#include "engine/core/supernode/HttpConnectionIo.h"
#include "engine/core/supernode/ListenSocket.h"
#include "engine/core/supernode/SocketAddress.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"

namespace core::supernode {

using boost::asio::ip::tcp;
using namespace core::common::log_names;

namespace {

constexpr LogScope kHttpServerLog{"core::supernode::HttpServer"};

// How this server's log names a step of opening its listener that failed;
// null for a backup port that was not 0: the system-chosen port is tried
// next, and only its failure is worth a line.
const char* ListenFailureText(const ListenFailure& failure) {
    switch (failure.step) {
        case ListenFailure::Step::kBind: return "Bind tcp port";
        case ListenFailure::Step::kBindBackup: return failure.port == 0 ? "Bind backup tcp random port" : nullptr;
        case ListenFailure::Step::kBindFinal: return "Bind final tcp random port";
        default: return "Open tcp port";
    }
}

}  // namespace

// The listening socket and the timers, kept out of the header.
class HttpServer::Io {
public:
    Io(boost::asio::io_context& context, HttpServer& server)
        : acceptor(context), watchdog(context), acceptRetry(context), alive(&server, [](HttpServer*) {}) {}

    // What completions and timers hold: a weak reference to the server that
    // ends when the server is destroyed, so one still queued then does
    // nothing. A server is owned by its subclass, not by a shared pointer,
    // so this reference owns nothing.
    std::weak_ptr<HttpServer> Weak() const { return alive; }

    tcp::acceptor acceptor;
    common::SteadyTimer watchdog;
    common::SteadyTimer acceptRetry;
    std::shared_ptr<HttpServer> alive;
};

HttpServer::HttpServer(const std::string& name, boost::asio::io_context& ioService, HttpConnectionListener* listener)
    : name(name),
      listener(listener),
      guard_(name, AcceptGuard::ShareOfFileLimit(kFileLimitPercent)),
      ioService_(ioService),
      io_(std::make_unique<Io>(ioService, *this)),
      ioPool_(std::make_shared<HttpConnectionIoPool>(ioService)) {}

HttpServer::~HttpServer() {
    io_->alive.reset();
    HttpServer::Stop();
}

bool HttpServer::Start(const std::string& requestedAddress, uint32_t& bindPort, bool allowFallback, bool reuseAddress) {
    ENGINE_ASSERT_THREAD();
    const std::string text = requestedAddress.empty() ? kDefaultListenAddress : requestedAddress;
    ListenOptions options;
    options.backlog = kListenBacklog;
    options.reuseAddress = reuseAddress;
    options.keepAlive = true;
    options.allowFallback = allowFallback;
    options.backupPort = settings_.backupPort;
    const auto logFailure = [&](const ListenFailure& failure) {
        if (failure.step == ListenFailure::Step::kAddress) {
            kHttpServerLog(kLogError, "[%s]Invalid listen address(%s)", name.c_str(), text.c_str());
        } else if (const char* step = ListenFailureText(failure)) {
            kHttpServerLog(kLogError, "[%s]%s at address %s:%u failed (%u:%s)", name.c_str(), step, text.c_str(),
                           failure.port, static_cast<unsigned>(failure.error.value()), failure.error.message().c_str());
        }
    };
    if (!OpenListenSocket(io_->acceptor, text, bindPort, options, logFailure)) return false;
    // Accepts never wait: an empty queue ends a batch of them.
    boost::system::error_code error;
    io_->acceptor.native_non_blocking(true, error);
    if (error) {
        logFailure({ListenFailure::Step::kOpen, bindPort, error});
        io_->acceptor.close(error);
        return false;
    }
    kHttpServerLog(kLogInfo, "[%s]Listen at address %s:%u successfully", name.c_str(), text.c_str(), bindPort);
    stopped_ = false;
    port_ = bindPort;
    address_ = text;
    DoAccept();
    lastTickTime_ = common::GetUptimeMicroseconds();
    ArmWatchdog();
    return true;
}

void HttpServer::DoAccept() { AcceptWaiting(acceptGeneration_); }

// Clients are taken from the listener's queue until it is empty; only then
// does the server wait for the next. A long batch pauses so that the
// engine's other work runs before it goes on. Each client is accepted
// non-blocking, so a request that came with it is answered at once.
void HttpServer::AcceptWaiting(uint64_t generation) {
    for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
        // An answer given in the accepting step may have stopped or
        // restarted the server; a restarted one accepts on its own.
        if (generation != acceptGeneration_ || stopped_ || !io_->acceptor.is_open()) return;
        if (!pendingConnection_) pendingConnection_ = std::make_shared<HttpConnection>(*this, ioService_);
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int handle = accept4(io_->acceptor.native_handle(), reinterpret_cast<sockaddr*>(&peer), &length,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (handle < 0) {
            const int code = errno;
            // A client that left while queued, or a signal: the next.
            if (code == EINTR || code == ECONNABORTED || code == EPROTO) continue;
            if (code == EAGAIN || code == EWOULDBLOCK) {
                WaitForClients(generation);
            } else {
                OnAcceptFailed(code, std::strerror(code));
            }
            return;
        }
        const std::shared_ptr<HttpConnection> connection = std::move(pendingConnection_);
        connection->Io().TakeAccepted(handle, reinterpret_cast<const sockaddr*>(&peer), length);
        guard_.OnAccepted();
        // One clock read serves the new connection and the expiry pass.
        const int64_t now = common::GetTickMicroseconds();
        Adopt(connection, now);
        ExpireConnections(now);
    }
    boost::asio::post(ioService_, [weak = io_->Weak(), generation] {
        if (auto server = weak.lock()) server->AcceptWaiting(generation);
    });
}

void HttpServer::WaitForClients(uint64_t generation) {
    io_->acceptor.async_wait(tcp::acceptor::wait_read,
                             [weak = io_->Weak(), generation](const boost::system::error_code& error) {
                                 auto server = weak.lock();
                                 if (!server || error == boost::asio::error::operation_aborted) return;
                                 if (generation != server->acceptGeneration_ || server->stopped_) return;
                                 if (error) {
                                     server->OnAcceptFailed(error.value(), error.message());
                                 } else {
                                     server->AcceptWaiting(generation);
                                 }
                             });
}

void HttpServer::OnAcceptFailed(int errorCode, const std::string& errorText) {
    ENGINE_ASSERT_THREAD();
    if (!io_->acceptor.is_open() || stopped_) return;
    if (AcceptGuard::IsListenerBroken(errorCode) && (settings_.autoActive || errorCode == EBADF)) {
        kHttpServerLog(kLogError, "[%s]Accepted new connection failed (%d:%s)", name.c_str(), errorCode,
                       errorText.c_str());
        Restart();
        lastTickTime_ = common::GetUptimeMicroseconds();
        return;
    }
    const int wait = guard_.OnAcceptFailed(errorCode, errorText);
    if (AcceptGuard::IsOutOfHandles(errorCode)) {
        // The client stays in the backlog; an idle connection of ours
        // gives its handle to it.
        ExpireConnections();
        CloseOldestIdleConnection("out of file handles");
    }
    RetryAcceptLater(wait);
}

void HttpServer::Adopt(const std::shared_ptr<HttpConnection>& connection, int64_t now) {
    const tcp::endpoint& peer = connection->Io().peer;
    // The peer's text is made once: the log line, the guard and the
    // connection's own lines all use it.
    connection->SetClientAddress(EndpointText(peer));
    kHttpServerLog(kLogTrace, "[%s]Accepted new connection(%s), type(%s)", name.c_str(),
                   connection->ClientAddress().c_str(), peer.address().is_v6() ? "ipv6" : "ipv4");
    if (!MakeRoomForConnection(connection->ClientAddress())) {
        connection->Close();
        return;
    }
    connections_.push_back(connection);
    servedSinceTrim_ = true;
    connection->Start(now);
}

// Keeps the connection count below the guard's limit (so the process never
// runs out of file handles) by closing the idle connections that were
// active longest ago, then the requests being read that began longest ago:
// a client that sends slowly or never finishes cannot keep a new one (the
// player) out. False, after the guard refused the client, when every
// connection is busy with an answer.
bool HttpServer::MakeRoomForConnection(const std::string& peer) {
    while (connections_.size() >= guard_.maxConnections &&
           (CloseOldestIdleConnection("a new client") || CloseOldestUnfinishedRequest("a new client"))) {}
    return guard_.Admit(connections_.size(), peer);
}

bool HttpServer::CloseOldestIdleConnection(const char* reason) {
    const auto oldest = FindOldest(&HttpConnection::IsIdle, &HttpConnection::LastActivity);
    if (oldest == connections_.end()) return false;
    CloseForRoom(oldest, "idle", reason);
    return true;
}

bool HttpServer::CloseOldestUnfinishedRequest(const char* reason) {
    const auto oldest = FindOldest(&HttpConnection::IsReadingRequest, &HttpConnection::RequestStartTime);
    if (oldest == connections_.end()) return false;
    CloseForRoom(oldest, "unfinished", reason);
    return true;
}

HttpServer::ConnectionList::iterator HttpServer::FindOldest(bool (HttpConnection::*eligible)() const,
                                                            int64_t (HttpConnection::*since)() const) {
    auto oldest = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        HttpConnection& connection = **it;
        if ((connection.*eligible)() &&
            (oldest == connections_.end() || (connection.*since)() < ((**oldest).*since)())) {
            oldest = it;
        }
    }
    return oldest;
}

// One line per eviction only at trace level: a flood of clients evicts one
// another by the hundred.
void HttpServer::CloseForRoom(ConnectionList::iterator connection, const char* what, const char* reason) {
    kHttpServerLog(kLogTrace, "[%s]Close %s connection(%s) for %s, %zu connection(s) now", name.c_str(), what,
                   (*connection)->ClientAddress().c_str(), reason, connections_.size() - 1);
    const std::shared_ptr<HttpConnection> closing = std::move(*connection);
    connections_.erase(connection);
    closing->Close();
}

bool HttpServer::HoldUnfinished(HttpConnection& connection, int64_t change) {
    unfinishedBytes_ += change;
    while (change > 0 && unfinishedBytes_ > settings_.unfinishedBudget) {
        const auto oldest = FindOldest(&HttpConnection::HoldsUnfinishedBytes, &HttpConnection::RequestStartTime);
        if (oldest == connections_.end()) return true;
        if (oldest->get() == &connection) {
            kHttpServerLog(kLogTrace, "[%s]Close unfinished connection(%s) for %s", name.c_str(),
                           connection.ClientAddress().c_str(), "the request budget");
            return false;
        }
        CloseForRoom(oldest, "unfinished", "the request budget");
    }
    return true;
}

void HttpServer::RetryAcceptLater(int milliseconds) {
    io_->acceptRetry.ArmFor(io_->Weak(), std::chrono::milliseconds(milliseconds), [](HttpServer& server) {
        if (!server.stopped_) server.DoAccept();
    });
}

void HttpServer::ExpireConnections() { ExpireConnections(common::GetTickMicroseconds()); }

void HttpServer::ExpireConnections(int64_t now) {
    for (auto it = connections_.begin(); it != connections_.end();) {
        HttpConnection& connection = **it;
        const bool open = connection.IsOpen();
        if (connection.LastActivity() + settings_.expireTime >= now && open) {
            ++it;
            continue;
        }
        kHttpServerLog(kLogInfo,
                       "[%s]Close expired or inactived connection(%s), "
                       "active(%s), time(%s/%s), %d connections(s) now",
                       name.c_str(), connection.ClientAddress().c_str(), open ? "yes" : "no",
                       common::FormatPreciseTime(connection.LastActivity(), true).c_str(),
                       common::FormatPreciseTime(now, true).c_str(), static_cast<int>(connections_.size() - 1));
        connection.Close();
        it = connections_.erase(it);
    }
}

void HttpServer::ArmWatchdog() {
    io_->watchdog.ArmFor(io_->Weak(), std::chrono::microseconds(kWatchdogPeriod), [](HttpServer& server) {
        if (!server.stopped_) server.OnWatchdog();
    });
}

void HttpServer::OnWatchdog() {
    ENGINE_ASSERT_THREAD();
    const int64_t now = common::GetUptimeMicroseconds();
    if (lastTickTime_ + kSleepGap < now) {
        lastSleepTime_ = now;
        if (settings_.autoActive && !CheckAcceptor()) {
            kHttpServerLog(kLogInfo,
                           "[%s]Keep service alive timeout, time diff(%ld us) "
                           "restart service again ...",
                           name.c_str(), static_cast<long>(now - lastTickTime_));
            Restart();
        }
    }
    lastTickTime_ = now;
    CloseSlowConnections();
    GiveBackMemoryWhenIdle();
    if (!stopped_) ArmWatchdog();
}

// Answers free their bodies as they finish, but the allocator keeps freed
// memory for reuse, and after many players fetched large slices at once that
// is most of it: the process would stay at its peak long after. Once no
// client is left the free memory goes back to the system. This costs one
// pass over the heap per busy period, never one per request.
void HttpServer::GiveBackMemoryWhenIdle() {
    if (!servedSinceTrim_ || !connections_.empty()) return;
    servedSinceTrim_ = false;
    malloc_trim(0);
}

void HttpServer::CloseSlowConnections() {
    const int64_t now = common::GetTickMicroseconds();
    for (auto it = connections_.begin(); it != connections_.end();) {
        HttpConnection& connection = **it;
        const char* late = connection.Overdue(now);
        if (late == nullptr) {
            ++it;
            continue;
        }
        kHttpServerLog(kLogInfo,
                       "[%s]Close slow connection(%s), %s too slow, %d "
                       "connections(s) now",
                       name.c_str(), connection.ClientAddress().c_str(), late,
                       static_cast<int>(connections_.size() - 1));
        connection.Close();
        it = connections_.erase(it);
    }
}

void HttpServer::RequestRestart() {
    ENGINE_ASSERT_THREAD();
    if (restartPending_) return;
    restartPending_ = true;
    foundation::post(ioService_, [weak = io_->Weak()] {
        auto server = weak.lock();
        if (!server) return;
        server->restartPending_ = false;
        server->Restart();
    });
}

bool HttpServer::CheckAcceptor() {
    ENGINE_ASSERT_THREAD();
    const int64_t now = common::GetUptimeMicroseconds();
    if (lastTickTime_ + kSleepGap < now || now < lastSleepTime_ + kSleepGap) {
        kHttpServerLog(kLogInfo,
                       "[%s]Acceptor detect sleep time too long(%ld > 3s or < "
                       "%ld 3s)",
                       name.c_str(), static_cast<long>((now - lastTickTime_) / 1000000),
                       static_cast<long>((now - lastSleepTime_) / 1000000));
        return false;
    }
    boost::asio::socket_base::receive_buffer_size option;
    boost::system::error_code error;
    io_->acceptor.get_option(option, error);
    if (error) {
        kHttpServerLog(kLogInfo,
                       "[%s]Acceptor detect get option(receive buffer) "
                       "failed, result(%d, %s) (%u:%s)",
                       name.c_str(), -1, "get", static_cast<unsigned>(error.value()), error.message().c_str());
        return false;
    }
    io_->acceptor.set_option(option, error);
    if (error) {
        kHttpServerLog(kLogInfo,
                       "[%s]Acceptor detect set option(receive buffer) "
                       "failed, result(%d, %s) (%u:%s)",
                       name.c_str(), option.value(), "set", static_cast<unsigned>(error.value()),
                       error.message().c_str());
        return false;
    }
    return true;
}

bool HttpServer::Stop() {
    ENGINE_ASSERT_THREAD();
    stopped_ = true;
    ++acceptGeneration_;
    boost::system::error_code ignored;
    io_->acceptor.close(ignored);
    io_->watchdog.Cancel();
    io_->acceptRetry.Cancel();
    if (pendingConnection_) {
        pendingConnection_->Close();
        pendingConnection_.reset();
    }
    for (auto& connection : connections_) connection->Close();
    connections_.clear();
    return true;
}

void HttpServer::RemoveConnection(const std::shared_ptr<HttpConnection>& connection) {
    connections_.remove(connection);
}

bool HttpServer::Restart() {
    kHttpServerLog(kLogInfo, "[%s]Restarting at address %s:%u ...", name.c_str(), address_.c_str(), port_);
    Stop();
    uint32_t restartPort = port_;
    // Clients know this port: a restart never moves to another one. While
    // the port cannot be bound yet, it is tried again shortly.
    if (Start(address_, restartPort, false, true)) return true;
    io_->acceptRetry.ArmFor(io_->Weak(), std::chrono::milliseconds(kRestartRetryMilliseconds),
                            [](HttpServer& server) { server.Restart(); });
    return false;
}

}  // namespace core::supernode
