#pragma once
#include <cstddef>

namespace core::supernode {

class WebSocketClient;

// What a websocket client tells its owner, on the engine thread. The owner
// may close and drop the client from inside any of these calls.
class WebSocketClientListener {
public:
    // The handshake ended: error 0 when the server's reply was accepted, 12
    // when it was not (OnClose follows unless the owner closed the client).
    virtual void OnOpen(WebSocketClient* client, int error) = 0;
    // One complete message; the bytes are valid only during the call.
    virtual void OnMessage(WebSocketClient* client, const char* data, size_t size) = 0;
    // The connection could not be made or has ended.
    virtual void OnClose(WebSocketClient* client) = 0;

protected:
    ~WebSocketClientListener() = default;
};

}  // namespace core::supernode
