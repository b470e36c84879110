#include "engine/core/supernode/WebSocketConnection.h"

#include <cstring>
#include <list>
#include <string_view>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/EngineThread.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/HttpHead.h"
#include "engine/core/supernode/HttpRequestTarget.h"
#include "engine/core/supernode/SocketAddress.h"
#include "engine/core/supernode/WebSocketConnectionIo.h"
#include "engine/core/supernode/WebSocketServer.h"

namespace core::supernode {

using boost::asio::ip::tcp;
using namespace core::common::log_names;

namespace {

constexpr LogScope kWebSocketConnectionLog{"core::supernode::WebSocketConnection"};

// The socket-policy answer of browser plug-ins, sent with a closing zero byte.
constexpr std::string_view kSocketPolicy =
    "<cross-domain-policy>\r\n<site-control permitted-cross-domain-policies=\"master-only\"/>"
    "<allow-access-from domain=\"*\" to-ports=\"*\"/></cross-domain-policy>";

constexpr std::string_view kCrossDomainDocument =
    "<?xml version=\"1.0\"?>\r\n<cross-domain-policy><allow-access-from domain=\"*\" /></cross-domain-policy>";

const WebSocketEndpoint::LogStyle kConnectionLogStyle{kWebSocketConnectionLog, kLogInfo, kLogError, "bytes"};

}  // namespace

WebSocketConnection::WebSocketConnection(WebSocketServer& server, boost::asio::io_context& ioService)
    : WebSocketEndpoint(kConnectionLogStyle),
      server_(server),
      io_(std::make_unique<WebSocketConnectionIo>(ioService)) {}

WebSocketConnection::~WebSocketConnection() = default;

void WebSocketConnection::Start() {
    ENGINE_ASSERT_THREAD();
    closed = handshakeDone = closeAfterWrite_ = reading = false;
    ResetStreams(server_.maxMessageSize);
    acceptTime_ = lastActivity_ = common::GetTickMicroseconds();
    boost::system::error_code error;
    const tcp::endpoint peer = io_->socket.remote_endpoint(error);
    request_.clientAddress = EndpointText(peer);
    io_->socket.set_option(boost::asio::socket_base::keep_alive(true), error);
    DoRead();
    Flush();
}

void WebSocketConnection::Close() {
    closed = true;
    reading = false;
    if (!io_->socket.is_open()) return;
    boost::system::error_code ignored;
    io_->socket.shutdown(tcp::socket::shutdown_both, ignored);
    io_->socket.close(ignored);
}

bool WebSocketConnection::IsOpen() const { return io_->socket.is_open(); }

void WebSocketConnection::CloseAndRemove() {
    // Held across the removal: the server's list may hold the last reference.
    auto self = shared_from_this();
    Close();
    server_.RemoveConnection(this);
}

bool WebSocketConnection::Send(bool binary, const char* data, size_t size) {
    ENGINE_ASSERT_THREAD();
    if (!handshakeDone || closeAfterWrite_) return false;
    return Write(WebSocketFrame::Encode(binary, data, size, nullptr));
}

void WebSocketConnection::DoRead() {
    if (closed || reading || !io_->socket.is_open()) return;
    reading = true;
    auto self = shared_from_this();
    io_->socket.async_read_some(boost::asio::buffer(input_.ReceiveBuffer(), input_.ReceiveSize()),
                                [self](const boost::system::error_code& error, size_t bytes) {
                                    self->reading = false;
                                    if (self->closed) return;
                                    self->OnReceived(error.value(), error.message(), bytes);
                                });
}

void WebSocketConnection::NoteActivity() { lastActivity_ = common::GetTickMicroseconds(); }

void WebSocketConnection::Fail() { CloseAndRemove(); }

void WebSocketConnection::DeliverMessage(const char* data, size_t size) {
    server_.listener.OnMessage(this, data, size);
}

void WebSocketConnection::AddResponseHeaders(const HeaderMap& extra) {
    for (const auto& [name, value] : extra) responseHeaders_[name] = value;
}

const std::string& WebSocketConnection::LogTag() const { return server_.name; }

int64_t WebSocketConnection::HandshakeStep(const char* data, size_t size) {
    if (size < 4) return 0;
    if (std::memcmp(data, "<pol", 4) == 0) return PolicyStep(data, size);
    HttpHead parsed;
    size_t end = 0;
    switch (parsed.Take(std::string_view(data, size), WebSocketFrame::kMaxHeaderSize, end)) {
        case HttpHead::Status::kIncomplete: return 0;
        case HttpHead::Status::kTooLong:
            kWebSocketConnectionLog(kLogInfo, "[%s]Read invalid shakehand header length(%d/%d) from(%s)",
                                    server_.name.c_str(), static_cast<int>(size),
                                    static_cast<int>(WebSocketFrame::kMaxHeaderSize), request_.clientAddress.c_str());
            return -1;
        case HttpHead::Status::kNoLine:
            kWebSocketConnectionLog(kLogInfo, "[%s]Invalid query size(%d) from(%s)", server_.name.c_str(), 0,
                                    request_.clientAddress.c_str());
            return -1;
        case HttpHead::Status::kRead: break;
    }
    if (!ParseHead(parsed)) return -1;
    if (request_.path == "/crossdomain.xml") {
        Write(common::FormatString("HTTP/1.1 200 OK\r\nConnection: close\r\nServer: SuperNode WebSocket "
                                   "Server/%d.%d.%d\r\nContent-Length: %d\r\nContent-Type: text/xml\r\n"
                                   "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Credentials: true\r\n\r\n",
                                   kEngineVersionMajor, kEngineVersionMinor, kEngineVersionPatch,
                                   static_cast<int>(kCrossDomainDocument.size())) +
              std::string(kCrossDomainDocument));
        handshakeDone = closeAfterWrite_ = true;
        handshakeTime_ = common::GetTickMicroseconds();
        return static_cast<int64_t>(end);
    }
    if (!AnswerUpgrade()) return -1;
    return static_cast<int64_t>(end);
}

// A plug-in's socket-policy request ends with a zero byte; it is answered
// once that is in. The zero byte itself stays in the input.
int64_t WebSocketConnection::PolicyStep(const char* data, size_t size) {
    const void* zero = std::memchr(data, '\0', size);
    if (zero == nullptr) {
        // Without the limit a client could make us hold bytes forever.
        if (size > WebSocketFrame::kMaxHeaderSize) {
            kWebSocketConnectionLog(kLogInfo, "[%s]Read invalid shakehand header length(%d/%d) from(%s)",
                                    server_.name.c_str(), static_cast<int>(size),
                                    static_cast<int>(WebSocketFrame::kMaxHeaderSize), request_.clientAddress.c_str());
            return -1;
        }
        return 0;
    }
    std::string answer(kSocketPolicy);
    answer.push_back('\0');
    Write(answer);
    return static_cast<const char*>(zero) - data;
}

bool WebSocketConnection::ParseHead(const HttpHead& parsed) {
    const std::vector<std::string>& parts = parsed.start;
    if (parts.size() != 3) {
        kWebSocketConnectionLog(kLogInfo, "[%s]Invalid query size(%d) from(%s), first line error", server_.name.c_str(),
                                static_cast<int>(parts.size()), request_.clientAddress.c_str());
        return false;
    }
    request_.method = parts[0];
    request_.url = parts[1];
    request_.protocol = parts[2];
    if (!ParseRequestTarget(request_.url, request_.path, request_.params)) {
        kWebSocketConnectionLog(kLogInfo, "[%s]Invalid request target(%s) from(%s)", server_.name.c_str(),
                                request_.path.c_str(), request_.clientAddress.c_str());
        return false;
    }
    request_.headers.clear();
    for (const auto& [name, value] : parsed.fields) request_.headers[name] = value;
    return true;
}

bool WebSocketConnection::AnswerUpgrade() {
    auto versionHeader = request_.headers.find("sec-websocket-version");
    request_.version = versionHeader == request_.headers.end() ? 0 : common::ToInt(versionHeader->second);
    auto keyHeader = request_.headers.find("sec-websocket-key");
    request_.clientKey = keyHeader == request_.headers.end() ? std::string() : keyHeader->second;
    if (request_.version < 13 || request_.clientKey.empty()) {
        kWebSocketConnectionLog(kLogInfo, "[%s]Invalid version(%d) client key(%s) from(%s), url(%s)",
                                server_.name.c_str(), request_.version, request_.clientKey.c_str(),
                                request_.clientAddress.c_str(), request_.url.c_str());
        return false;
    }
    kWebSocketConnectionLog(kLogTrace, "[%s]Version(%d) client key(%s) from(%s) shakehand OK", server_.name.c_str(),
                            request_.version, request_.clientKey.c_str(), request_.clientAddress.c_str());
    std::string reply = common::FormatString(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nServer: SuperNode "
        "WebSocket Server/%d.%d.%d\r\nSec-WebSocket-Accept: %s\r\nAccess-Control-Allow-Origin: *\r\n"
        "Access-Control-Allow-Credentials: true\r\n",
        kEngineVersionMajor, kEngineVersionMinor, kEngineVersionPatch,
        WebSocketFrame::AcceptValue(request_.clientKey).c_str());
    responseHeaders_.clear();
    if (!server_.listener.OnOpen(this)) return false;
    if (closed) return false;
    reply += WebSocketFrame::HeaderLines(responseHeaders_) + "\r\n";
    handshakeDone = true;
    handshakeTime_ = common::GetTickMicroseconds();
    Write(reply);
    return true;
}

void WebSocketConnection::Flush() {
    if (closed || !io_->socket.is_open()) return;
    const std::string_view bytes = output_.BeginWrite();
    if (bytes.empty()) return;
    auto self = shared_from_this();
    io_->socket.async_write_some(boost::asio::buffer(bytes.data(), bytes.size()),
                                 [self](const boost::system::error_code& error, size_t written) {
                                     if (self->closed) return;
                                     self->OnWritten(error.value(), error.message(), written);
                                 });
}

void WebSocketConnection::OnWritten(int errorCode, const std::string& errorText, size_t written) {
    output_.EndWrite(errorCode == 0 ? written : 0);
    if (errorCode != 0) {
        kWebSocketConnectionLog(kLogTrace, "[%s]Write failed to(%s) (%u:%s)", server_.name.c_str(),
                                request_.clientAddress.c_str(), static_cast<unsigned>(errorCode), errorText.c_str());
        CloseAndRemove();
        return;
    }
    lastActivity_ = common::GetTickMicroseconds();
    if (closeAfterWrite_ && output_.Empty()) {
        CloseAndRemove();
        return;
    }
    Flush();
}

}  // namespace core::supernode
