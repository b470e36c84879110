#pragma once

// The results of a server connection and of its peer streams, as the user of
// the client objects receives them.
namespace rtmfplib_client {

class peer_stream2;

class net_status_event {
public:
    // 0 once the server accepted the connect command; -1 when it answered
    // with another code; the stack's code when the session could not be
    // opened; the close code (111 for 0) when it closed before success.
    virtual void on_server_connection(int code) = 0;
    // A stream became usable (0) or failed (any other code).
    virtual void on_peer_stream(peer_stream2* stream, int code) = 0;
    // An open stream closed; a null stream means the server session closed
    // after success.
    virtual void on_disconnected(peer_stream2* stream, int code) = 0;

protected:
    ~net_status_event() = default;
};

}  // namespace rtmfplib_client
