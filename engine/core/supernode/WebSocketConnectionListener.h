#pragma once
#include <cstddef>

namespace core::supernode {

class WebSocketConnection;

// What a websocket server tells its user about each connection, on the
// engine thread. The calls run inside the connection's own completions, so
// the listener may close the connection or drop its references from there.
class WebSocketConnectionListener {
public:
    // A client's upgrade request is valid and its request members are
    // filled. Lines added to the connection's responseHeaders go into the
    // 101 reply. False refuses the client: nothing is sent and the
    // connection closes.
    virtual bool OnOpen(WebSocketConnection* connection) = 0;
    // The connection ended by itself or by the server's expiry, whether or
    // not it was ever opened. Not called when the server stops.
    virtual void OnClose(WebSocketConnection* connection) = 0;
    // One complete message; the bytes are valid only during the call.
    virtual void OnMessage(WebSocketConnection* connection, const char* data, size_t size) = 0;

protected:
    ~WebSocketConnectionListener() = default;
};

}  // namespace core::supernode
