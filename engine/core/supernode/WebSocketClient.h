#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/core/supernode/WebSocketClientListener.h"
#include "engine/core/supernode/WebSocketEndpoint.h"

namespace boost::asio {
class io_context;
}

namespace core::supernode {

struct HttpHead;

// The engine's websocket client over plain TCP ("wss" only changes the
// default port). Sends masked, unfragmented text or binary frames; receives
// text, binary and continuation frames and joins fragmented messages; ends
// at a close frame. The server's handshake reply must be 101 and carry the
// accept value of our key before any message flows either way. Must be
// owned through a shared pointer before Connect; pending operations keep it
// alive. Owners create a new client for every connection. Engine thread only.
class WebSocketClient : public std::enable_shared_from_this<WebSocketClient>, public WebSocketEndpoint {
public:
    // OnOpen's error for a refused handshake reply.
    static constexpr int kHandshakeError = 12;

    // What the owner chooses for every connection of this client.
    struct Settings {
        std::string tag;                                    // in every log line
        std::map<std::string, std::string> requestHeaders;  // extra, in key order
        std::string method;                                 // empty means GET
        std::string requestVersion;                         // empty means HTTP/1.1
        std::string origin;                                 // empty means "*"
        int32_t protocolVersion = 0;                        // below 1 means 13
        // Largest frame or joined message taken from the server (bytes).
        uint64_t maxMessageSize = WebSocketFrame::kMaxMessageSize;
    };

    // The handshake reply of the current connection.
    struct Reply {
        std::string responseVersion;
        int32_t responseCode = 0;
        std::string responseDetails;
        std::map<std::string, std::string> responseHeaders;  // names lower-cased
        std::string acceptKey;
    };

    WebSocketClient(boost::asio::io_context& ioService, WebSocketClientListener* listener);
    WebSocketClient(boost::asio::io_context& ioService, WebSocketClientListener* listener, Settings settings);
    virtual ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Closes any earlier connection and starts a new one; the outcome
    // arrives through the listener, never inside this call.
    void Connect(const std::string& url);
    // Ends the connection without telling the listener. Idempotent.
    void Close();
    bool IsOpen() const;
    using WebSocketEndpoint::Send;
    bool Send(bool binary, const char* data, size_t size) override;

    const Settings& GetSettings() const { return settings_; }
    const Reply& GetReply() const { return reply_; }
    // Microseconds from start to resolution, and from resolution to the
    // connection; -1 until known.
    int64_t ResolveTime() const { return resolveTime_; }
    int64_t ConnectTime() const { return connectTime_; }

private:
    class Io;

    void OnResolved(int errorCode, const std::string& errorText);
    void OnConnected(int errorCode, const std::string& errorText);
    std::string BuildRequest() const;
    void Flush() override;
    void OnWritten(int errorCode, const std::string& errorText, size_t written);
    void DoRead() override;
    void NoteActivity() override;
    void Fail() override;
    int64_t HandshakeStep(const char* data, size_t size) override;
    void AfterHandshakeStep(int64_t result) override;
    void DeliverMessage(const char* data, size_t size) override;
    const std::string& LogTag() const override { return settings_.tag; }
    const std::string& PeerAddress() const override { return remoteAddress_; }
    bool ParseReply(HttpHead& head);
    bool CheckReply();

    WebSocketClientListener* listener_;
    std::unique_ptr<Io> io_;
    Settings settings_;
    std::string handshakeKey_;  // made at the first connection, kept for the later ones
    // The parsed URL, written by Connect.
    std::string url_;
    std::string scheme_;
    std::string host_;
    uint16_t port_ = 0;
    std::string hostHeader_;
    std::string requestTarget_;
    std::string remoteAddress_;  // "address:port" once resolved
    Reply reply_;
    int64_t resolveTime_ = -1;
    int64_t connectTime_ = -1;
    // Time points, engine microseconds.
    int64_t startTime_ = 0;
    int64_t resolvedTime_ = 0;
    int64_t connectedTime_ = 0;
    int64_t handshakeTime_ = 0;
    int64_t lastIoTime_ = 0;
};

}  // namespace core::supernode
