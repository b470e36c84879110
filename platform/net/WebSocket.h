#pragma once
#include <memory>
#include <string>

#include "platform/net/WebSocketDelegate.h"

namespace net {

enum class WebSocketReadyState { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

// Close codes.
inline constexpr int kWebSocketCloseNormal = 1000;
inline constexpr int kWebSocketCloseAbnormal = 1006;  // the connection ended without a close frame

// A websocket client for ws:// URLs on the main loop. Messages go out in
// the order they were sent; events reach the delegate on the main loop.
class WebSocket {
public:
    explicit WebSocket(std::string url);
    // Ends the connection without telling the delegate.
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // True for an absolute ws:// URL with a host and nothing that cannot
    // travel in a request line (spaces, control characters).
    static bool isValidUrl(const std::string& url);

    // delegate is not owned; clear it to stop hearing from the socket.
    void setDelegate(WebSocketDelegate* delegate);
    // Seconds allowed for connecting and the opening handshake (default 60).
    void setOpenTimeout(double seconds);
    // Connects; an invalid URL fails asynchronously. Only the first call counts.
    void open();
    // Text (UTF-8), binary and ping frames; dropped unless the socket is open.
    bool send(std::string text);
    bool sendData(std::string bytes);
    bool sendPing(std::string payload = {});
    // Sends a close frame when open; aborts the attempt while connecting.
    void close(int code = kWebSocketCloseNormal, std::string reason = {});

    WebSocketReadyState readyState() const;
    const std::string& url() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace net
