#include "engine/core/supernode/WebSocketClient.h"

#include <string_view>
#include <vector>

#include "engine/core/common/Base64.h"
#include "engine/core/common/Clock.h"
#include "engine/core/common/EngineThread.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/UrlParser.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/HttpHead.h"
#include "engine/core/supernode/SocketAddress.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"
#include "platform/foundation/ThreadName.h"

namespace core::supernode {

using boost::asio::ip::tcp;
using namespace core::common::log_names;

namespace {

constexpr LogScope kWebSocketClientLog{"core::supernode::WebSocketClient"};

const WebSocketEndpoint::LogStyle kClientLogStyle{kWebSocketClientLog, kLogError, kLogInfo, "byts"};

}  // namespace

// The socket side of the client, kept out of the header.
class WebSocketClient::Io {
public:
    explicit Io(boost::asio::io_context& context) : context(context), resolver(context), socket(context) {}

    boost::asio::io_context& context;
    tcp::resolver resolver;
    tcp::socket socket;
    tcp::endpoint endpoint;
    // Bumped by every Connect: completions of an earlier connection find a
    // different value and do nothing.
    uint32_t generation = 0;
};

WebSocketClient::WebSocketClient(boost::asio::io_context& ioService, WebSocketClientListener* listener)
    : WebSocketClient(ioService, listener, Settings{}) {}

WebSocketClient::WebSocketClient(boost::asio::io_context& ioService, WebSocketClientListener* listener,
                                 Settings settings)
    : WebSocketEndpoint(kClientLogStyle),
      listener_(listener),
      io_(std::make_unique<Io>(ioService)),
      settings_(std::move(settings)) {}

WebSocketClient::~WebSocketClient() { Close(); }

void WebSocketClient::Connect(const std::string& newUrl) {
    ENGINE_ASSERT_THREAD();
    Close();
    io_->socket = tcp::socket(io_->context);
    ++io_->generation;
    handshakeDone = false;
    ResetStreams(settings_.maxMessageSize);
    handshakeTime_ = lastIoTime_ = 0;
    resolveTime_ = connectTime_ = -1;
    reply_ = {};
    remoteAddress_.clear();
    closed = false;
    url_ = newUrl;

    std::string directory;
    std::string path;
    unsigned urlPort = 0;
    common::ParseUrl(url_, scheme_, host_, urlPort, directory, path, true);
    requestTarget_ = path;
    if (urlPort != 0) {
        port_ = static_cast<uint16_t>(urlPort);
        hostHeader_ = common::FormatString("%s:%u", host_.c_str(), urlPort);
    } else {
        port_ = scheme_ == "wss" ? 443 : 80;
        hostHeader_ = host_;
    }
    startTime_ = resolvedTime_ = connectedTime_ = common::GetTickMicroseconds();
    kWebSocketClientLog(kLogTrace, "[%s]Start connect url(%s) ...", settings_.tag.c_str(), url_.c_str());

    auto self = shared_from_this();
    const uint32_t generation = io_->generation;
    boost::system::error_code literalError;
    const auto literal = boost::asio::ip::make_address(host_, literalError);
    if (!literalError) {
        // A literal address needs no resolver; posted so that the outcome
        // never reaches the listener inside Connect.
        io_->endpoint = tcp::endpoint(literal, port_);
        foundation::post(io_->context, [self, generation] {
            if (self->closed || generation != self->io_->generation) return;
            self->OnResolved(0, {});
        });
        return;
    }
    // The engine's first lookup starts Asio's resolver thread.
    foundation::ThreadNameScope resolverName("rvn-resolver");
    io_->resolver.async_resolve(
        host_, std::to_string(port_), tcp::resolver::address_configured,
        [self, generation](const boost::system::error_code& error, const tcp::resolver::results_type& results) {
            if (self->closed || generation != self->io_->generation) return;
            if (!error && !results.empty()) self->io_->endpoint = *results.begin();
            self->OnResolved(error ? error.value() : (results.empty() ? ENOENT : 0),
                             error ? error.message() : "no address");
        });
}

void WebSocketClient::OnResolved(int errorCode, const std::string& errorText) {
    resolveTime_ = common::GetTickMicroseconds() - startTime_;
    if (errorCode != 0) {
        kWebSocketClientLog(kLogTrace, "[%s]Resolve domain failed, host(%s), url(%s) (%u:%s)", settings_.tag.c_str(),
                            host_.c_str(), url_.c_str(), static_cast<unsigned>(errorCode), errorText.c_str());
        if (!closed && listener_) listener_->OnClose(this);
        return;
    }
    resolvedTime_ = common::GetTickMicroseconds();
    remoteAddress_ = EndpointText(io_->endpoint);
    auto self = shared_from_this();
    const uint32_t generation = io_->generation;
    boost::system::error_code openError;
    io_->socket.open(io_->endpoint.protocol(), openError);
    if (openError) {
        // Reported as a connect failure, after this handler.
        foundation::post(io_->context, [self, generation, openError] {
            if (self->closed || generation != self->io_->generation) return;
            self->OnConnected(openError.value(), openError.message());
        });
        return;
    }
    io_->socket.async_connect(io_->endpoint, [self, generation](const boost::system::error_code& error) {
        if (self->closed || generation != self->io_->generation) return;
        self->OnConnected(error.value(), error.message());
    });
}

void WebSocketClient::OnConnected(int errorCode, const std::string& errorText) {
    connectTime_ = common::GetTickMicroseconds() - resolvedTime_;
    if (errorCode != 0) {
        kWebSocketClientLog(kLogTrace, "[%s]Connect to server failed, host(%s), url(%s) (%u:%s)", settings_.tag.c_str(),
                            host_.c_str(), url_.c_str(), static_cast<unsigned>(errorCode), errorText.c_str());
        if (!closed && listener_) listener_->OnClose(this);
        return;
    }
    connectedTime_ = common::GetTickMicroseconds();
    if (handshakeKey_.empty()) {
        // A nonce of 16 random bytes, as servers check it.
        uint8_t nonce[16];
        WebSocketFrame::RandomBytes(nonce, sizeof(nonce));
        handshakeKey_ = common::Base64Encode(nonce, sizeof(nonce));
    }
    Write(BuildRequest());
    DoRead();
}

std::string WebSocketClient::BuildRequest() const {
    std::string request = common::FormatString(
        "%s %s %s\r\nHost: %s\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "User-Agent: SuperNode WebSocket Client/%d.%d.%d\r\nSec-WebSocket-Key: %s\r\nOrigin: %s\r\n"
        "Sec-WebSocket-Protocol: chat, superchat\r\nSec-WebSocket-Version: %d\r\n",
        settings_.method.empty() ? "GET" : settings_.method.c_str(),
        requestTarget_.empty() ? "/" : requestTarget_.c_str(),
        settings_.requestVersion.empty() ? "HTTP/1.1" : settings_.requestVersion.c_str(), hostHeader_.c_str(),
        kEngineVersionMajor, kEngineVersionMinor, kEngineVersionPatch, handshakeKey_.c_str(),
        settings_.origin.empty() ? "*" : settings_.origin.c_str(),
        settings_.protocolVersion < 1 ? 13 : settings_.protocolVersion);
    return request + WebSocketFrame::HeaderLines(settings_.requestHeaders) + "\r\n";
}

bool WebSocketClient::Send(bool binary, const char* data, size_t size) {
    ENGINE_ASSERT_THREAD();
    if (!handshakeDone || closed) return false;
    uint8_t mask[4];
    WebSocketFrame::RandomBytes(mask, sizeof(mask));
    return Write(WebSocketFrame::Encode(binary, data, size, mask));
}

void WebSocketClient::Flush() {
    if (closed || !io_->socket.is_open()) return;
    const std::string_view bytes = output_.BeginWrite();
    if (bytes.empty()) return;
    auto self = shared_from_this();
    const uint32_t generation = io_->generation;
    io_->socket.async_write_some(boost::asio::buffer(bytes.data(), bytes.size()),
                                 [self, generation](const boost::system::error_code& error, size_t written) {
                                     if (self->closed || generation != self->io_->generation) return;
                                     self->OnWritten(error.value(), error.message(), written);
                                 });
}

void WebSocketClient::OnWritten(int errorCode, const std::string& errorText, size_t written) {
    output_.EndWrite(errorCode == 0 ? written : 0);
    if (errorCode != 0) {
        kWebSocketClientLog(kLogTrace, "[%s]Write failed to(%s) (%u:%s)", settings_.tag.c_str(), remoteAddress_.c_str(),
                            static_cast<unsigned>(errorCode), errorText.c_str());
        Fail();
        return;
    }
    lastIoTime_ = common::GetTickMicroseconds();
    Flush();
}

void WebSocketClient::DoRead() {
    if (closed || reading || !io_->socket.is_open()) return;
    reading = true;
    auto self = shared_from_this();
    const uint32_t generation = io_->generation;
    io_->socket.async_read_some(boost::asio::buffer(input_.ReceiveBuffer(), input_.ReceiveSize()),
                                [self, generation](const boost::system::error_code& error, size_t bytes) {
                                    if (generation != self->io_->generation) return;
                                    self->reading = false;
                                    if (self->closed) return;
                                    self->OnReceived(error.value(), error.message(), bytes);
                                });
}

void WebSocketClient::NoteActivity() { lastIoTime_ = common::GetTickMicroseconds(); }

void WebSocketClient::AfterHandshakeStep(int64_t result) {
    if (listener_) listener_->OnOpen(this, result > 0 ? 0 : kHandshakeError);
}

void WebSocketClient::DeliverMessage(const char* data, size_t size) {
    if (listener_) listener_->OnMessage(this, data, size);
}

int64_t WebSocketClient::HandshakeStep(const char* data, size_t size) {
    if (size < 4) return 0;
    HttpHead head;
    size_t end = 0;
    switch (head.Take(std::string_view(data, size), WebSocketFrame::kMaxHeaderSize, end)) {
        case HttpHead::Status::kIncomplete: return 0;
        case HttpHead::Status::kTooLong:
            kWebSocketClientLog(kLogInfo, "[%s]Read invalid shakehand header length(%d/%d) from(%s)",
                                settings_.tag.c_str(), static_cast<int>(size),
                                static_cast<int>(WebSocketFrame::kMaxHeaderSize), remoteAddress_.c_str());
            return -1;
        case HttpHead::Status::kNoLine:
            kWebSocketClientLog(kLogInfo, "[%s]Invalid query size(%d) from(%s)", settings_.tag.c_str(), 0,
                                remoteAddress_.c_str());
            return -1;
        case HttpHead::Status::kRead: break;
    }
    if (!ParseReply(head) || !CheckReply()) return -1;
    handshakeDone = true;
    handshakeTime_ = common::GetTickMicroseconds();
    return static_cast<int64_t>(end);
}

bool WebSocketClient::ParseReply(HttpHead& head) {
    const std::vector<std::string>& parts = head.start;
    if (parts.size() != 3) {
        kWebSocketClientLog(kLogInfo, "[%s]Invalid query size(%d) from(%s), first line error", settings_.tag.c_str(),
                            static_cast<int>(parts.size()), remoteAddress_.c_str());
        return false;
    }
    reply_.responseVersion = parts[0];
    reply_.responseCode = common::ToInt(parts[1]);
    reply_.responseDetails = parts[2];
    for (auto& [name, value] : head.fields) reply_.responseHeaders[name] = std::move(value);
    reply_.acceptKey = reply_.responseHeaders["sec-websocket-accept"];
    if (reply_.acceptKey.empty()) {
        kWebSocketClientLog(kLogInfo, "[%s]Invalid server accept(%s) from(%s)", settings_.tag.c_str(),
                            reply_.acceptKey.c_str(), remoteAddress_.c_str());
        return false;
    }
    return true;
}

// Only a server that switched protocols and proved it read our key may
// receive frames from us: anything else may be a plain HTTP server or a
// cache answering in its place.
bool WebSocketClient::CheckReply() {
    if (reply_.responseCode != 101) {
        kWebSocketClientLog(kLogInfo, "[%s]Invalid server response code(%d %s) from(%s)", settings_.tag.c_str(),
                            reply_.responseCode, reply_.responseDetails.c_str(), remoteAddress_.c_str());
        return false;
    }
    const std::string expected = WebSocketFrame::AcceptValue(handshakeKey_);
    if (reply_.acceptKey != expected) {
        kWebSocketClientLog(kLogInfo, "[%s]Invalid server accept(%s), expected(%s) from(%s)", settings_.tag.c_str(),
                            reply_.acceptKey.c_str(), expected.c_str(), remoteAddress_.c_str());
        return false;
    }
    return true;
}

void WebSocketClient::Fail() {
    if (closed) return;
    Close();
    if (listener_) listener_->OnClose(this);
}

bool WebSocketClient::IsOpen() const { return io_->socket.is_open(); }

void WebSocketClient::Close() {
    closed = true;
    reading = false;
    io_->resolver.cancel();
    if (!io_->socket.is_open()) return;
    boost::system::error_code ignored;
    io_->socket.shutdown(tcp::socket::shutdown_both, ignored);
    io_->socket.close(ignored);
}

}  // namespace core::supernode
