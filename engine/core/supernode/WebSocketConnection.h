#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/core/supernode/WebSocketEndpoint.h"

namespace boost::asio {
class io_context;
}

namespace core::supernode {

class WebSocketServer;
class WebSocketConnectionIo;
struct HttpHead;

// One accepted websocket connection: the server side of the upgrade
// handshake, the two cross-domain policy answers of browser plug-ins,
// incoming frames (masked or not) joined into messages, and unmasked
// outgoing frames. Sends no ping, pong or close frames and answers none.
// Pending reads and writes keep it alive; the server's list owns it.
// Engine thread only.
class WebSocketConnection : public std::enable_shared_from_this<WebSocketConnection>, public WebSocketEndpoint {
public:
    using HeaderMap = std::map<std::string, std::string>;

    WebSocketConnection(WebSocketServer& server, boost::asio::io_context& ioService);
    virtual ~WebSocketConnection();
    WebSocketConnection(const WebSocketConnection&) = delete;
    WebSocketConnection& operator=(const WebSocketConnection&) = delete;

    // Called by the server right after the accept.
    void Start();
    // Closes the socket and tells nobody. Idempotent.
    void Close();
    bool IsOpen() const;
    using WebSocketEndpoint::Send;
    bool Send(bool binary, const char* data, size_t size) override;

    WebSocketConnectionIo& Io() { return *io_; }

    // The upgrade request, as the peer sent it.
    struct Request {
        std::string method;
        std::string url;
        std::string path;
        std::string protocol;
        HeaderMap params;           // decoded query parameters
        HeaderMap headers;          // names lower-cased; the request line is one entry too
        std::string clientAddress;  // "address:port" of the peer
        std::string clientKey;      // Sec-WebSocket-Key
        int32_t version = 0;        // Sec-WebSocket-Version, 0 when absent
    };

    const Request& GetRequest() const { return request_; }
    // Extra lines of the 101 reply: the listener adds them in OnOpen.
    void AddResponseHeaders(const HeaderMap& extra);
    // Engine microseconds of the last completed read or write.
    int64_t LastActivity() const { return lastActivity_; }

private:
    void DoRead() override;
    void NoteActivity() override;
    void Fail() override;
    int64_t HandshakeStep(const char* data, size_t size) override;
    bool DiscardsInput() const override { return closeAfterWrite_; }
    void DeliverMessage(const char* data, size_t size) override;
    const std::string& LogTag() const override;
    const std::string& PeerAddress() const override { return request_.clientAddress; }
    int64_t PolicyStep(const char* data, size_t size);
    bool ParseHead(const HttpHead& parsed);
    bool AnswerUpgrade();
    void Flush() override;
    void OnWritten(int errorCode, const std::string& errorText, size_t written);
    void CloseAndRemove();

    friend struct WebSocketConnectionTestAccess;

    WebSocketServer& server_;
    std::unique_ptr<WebSocketConnectionIo> io_;
    Request request_;
    HeaderMap responseHeaders_;
    // closed, handshakeDone and reading come with the endpoint.
    // A policy answer was sent: further input is dropped and the connection
    // closes once its output is written.
    bool closeAfterWrite_ = false;
    // Engine microseconds of Start, the handshake answer and the last
    // completed read or write.
    int64_t acceptTime_ = 0;
    int64_t handshakeTime_ = 0;
    int64_t lastActivity_ = 0;
};

}  // namespace core::supernode
