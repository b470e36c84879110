#include "engine/core/supernode/WebSocketServer.h"

#include <chrono>

#include "engine/core/common/Clock.h"
#include "engine/core/common/EngineThread.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/core/supernode/ListenSocket.h"
#include "engine/core/supernode/SocketAddress.h"
#include "engine/core/supernode/WebSocketConnectionIo.h"
#include "platform/foundation/Asio.h"

namespace core::supernode {

using boost::asio::ip::tcp;
using namespace core::common::log_names;

namespace {

constexpr LogScope kWebSocketServerLog{"core::supernode::WebSocketServer"};

// How this server's log names a step of opening its listener that failed.
// It has no backup port: the second attempt is a system-chosen port.
const char* ListenFailureText(ListenFailure::Step step) {
    switch (step) {
        case ListenFailure::Step::kBind: return "Bind tcp port";
        case ListenFailure::Step::kBindBackup: return "Bind tcp random port";
        default: return "Open tcp port";
    }
}

}  // namespace

// The listening socket and its timer, kept out of the header.
class WebSocketServer::Io {
public:
    Io(boost::asio::io_context& context, WebSocketServer& server)
        : acceptor(context), acceptRetry(context), alive(&server, [](WebSocketServer*) {}) {}

    // What completions and timers hold: a weak reference to the server that
    // ends when the server is destroyed, so one still queued then does
    // nothing. A server is owned by its subclass, not by a shared pointer,
    // so this reference owns nothing.
    std::weak_ptr<WebSocketServer> Weak() const { return alive; }

    tcp::acceptor acceptor;
    common::SteadyTimer acceptRetry;
    std::shared_ptr<WebSocketServer> alive;
};

WebSocketServer::WebSocketServer(const std::string& name, boost::asio::io_context& ioService,
                                 WebSocketConnectionListener& listener)
    : name(name),
      listener(listener),
      guard(name, AcceptGuard::ShareOfFileLimit(kFileLimitPercent)),
      ioService_(ioService),
      io_(std::make_unique<Io>(ioService, *this)) {}

WebSocketServer::~WebSocketServer() {
    io_->alive.reset();
    WebSocketServer::Stop();
}

bool WebSocketServer::Start(const std::string& address, uint32_t& port, bool allowFallback, bool reuseAddress) {
    ENGINE_ASSERT_THREAD();
    ListenOptions options;
    options.backlog = kListenBacklog;
    options.reuseAddress = reuseAddress;
    options.allowFallback = allowFallback;
    const auto logFailure = [&](const ListenFailure& failure) {
        if (failure.step == ListenFailure::Step::kAddress) {
            kWebSocketServerLog(kLogError, "[%s]Invalid listen address(%s)", name.c_str(), address.c_str());
            return;
        }
        kWebSocketServerLog(kLogError, "[%s]%s at address %s:%u failed (%u:%s)", name.c_str(),
                            ListenFailureText(failure.step), address.c_str(), failure.port,
                            static_cast<unsigned>(failure.error.value()), failure.error.message().c_str());
    };
    if (!OpenListenSocket(io_->acceptor, address, port, options, logFailure)) return false;
    kWebSocketServerLog(kLogInfo, "[%s]Listen at address %s:%u successfully", name.c_str(), address.c_str(), port);
    stopped = false;
    DoAccept();
    return true;
}

void WebSocketServer::DoAccept() {
    auto connection = std::make_shared<WebSocketConnection>(*this, ioService_);
    pendingConnection = connection;
    io_->acceptor.async_accept(connection->Io().socket,
                               [weak = io_->Weak(), connection](const boost::system::error_code& error) {
                                   auto server = weak.lock();
                                   if (!server) return;
                                   server->OnAccepted(connection, error.value(), error.message());
                               });
}

void WebSocketServer::OnAccepted(const std::shared_ptr<WebSocketConnection>& connection, int errorCode,
                                 const std::string& errorText) {
    ENGINE_ASSERT_THREAD();
    if (errorCode == boost::asio::error::operation_aborted || stopped || pendingConnection != connection) return;
    pendingConnection.reset();
    if (errorCode != 0) {
        // Accepting again at once would spin the engine thread while the
        // process has no file handle left.
        RetryAcceptLater(guard.OnAcceptFailed(errorCode, errorText));
        return;
    }
    guard.OnAccepted();
    boost::system::error_code ignored;
    const tcp::endpoint peer = connection->Io().socket.remote_endpoint(ignored);
    const std::string peerText = EndpointText(peer);
    kWebSocketServerLog(kLogTrace, "[%s]Accepted new connection(%s)", name.c_str(), peerText.c_str());
    ExpireConnections();
    if (stopped) return;  // a listener call while expiring stopped the server
    if (guard.Admit(connections.size(), peerText)) {
        connections.push_back(connection);
        connection->Start();
    } else {
        connection->Close();
    }
    if (stopped) return;  // a listener call during Start stopped the server
    DoAccept();
}

void WebSocketServer::RetryAcceptLater(int milliseconds) {
    io_->acceptRetry.ArmFor(io_->Weak(), std::chrono::milliseconds(milliseconds), [](WebSocketServer& server) {
        if (!server.stopped) server.DoAccept();
    });
}

void WebSocketServer::ExpireConnections() {
    const int64_t now = common::GetTickMicroseconds();
    for (auto it = connections.begin(); it != connections.end() && !stopped;) {
        auto connection = *it;
        const bool open = connection->IsOpen();
        if (open && connection->LastActivity() + expireTime >= now) {
            ++it;
            continue;
        }
        it = connections.erase(it);
        kWebSocketServerLog(kLogTrace, "[%s]Close expired connection(%s), active(%s), %d connections(s) now",
                            name.c_str(), connection->GetRequest().clientAddress.c_str(), open ? "yes" : "no",
                            static_cast<int>(connections.size()));
        listener.OnClose(connection.get());
        connection->Close();
        // The listener may have changed the list; start over from a known place.
        it = connections.begin();
    }
}

bool WebSocketServer::Stop() {
    stopped = true;
    boost::system::error_code ignored;
    io_->acceptor.close(ignored);
    io_->acceptRetry.Cancel();
    if (pendingConnection) {
        pendingConnection->Close();
        pendingConnection.reset();
    }
    // Closed from a copy: a connection's close may not reach back into the list.
    auto closing = std::move(connections);
    connections.clear();
    for (auto& connection : closing) connection->Close();
    return true;
}

void WebSocketServer::RemoveConnection(WebSocketConnection* connection) {
    if (stopped) return;
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (it->get() != connection) continue;
        // Held until OnClose returned: the list entry may be the last owner.
        auto held = *it;
        connections.erase(it);
        listener.OnClose(connection);
        return;
    }
}

}  // namespace core::supernode
