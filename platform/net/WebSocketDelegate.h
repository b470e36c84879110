#pragma once
#include <string>

#include "platform/net/NetError.h"

namespace net {

class WebSocket;

// Events of a WebSocket, all on the main loop. Every method is optional.
class WebSocketDelegate {
public:
    virtual ~WebSocketDelegate() = default;
    virtual void webSocketDidOpen(WebSocket& socket) {}
    // The connection could not open, or broke; no close event follows.
    virtual void webSocketDidFailWithError(WebSocket& socket, const Error& error) {}
    // isText tells a text frame (UTF-8) from a binary one.
    virtual void webSocketDidReceiveMessage(WebSocket& socket, const std::string& message, bool isText) {}
    // wasClean: both sides exchanged close frames.
    virtual void webSocketDidClose(WebSocket& socket, int code, const std::string& reason, bool wasClean) {}
    virtual void webSocketDidReceivePong(WebSocket& socket, const std::string& payload) {}
};

}  // namespace net
