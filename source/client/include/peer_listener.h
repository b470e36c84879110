#pragma once

#include "client_object_base.h"

// Publishes a name on a server connection: far peers that play the name get
// a stream, reported through on_peer_stream or kept for accept().
namespace rtmfplib_client {

class peer_stream2;
class server_connection;

class peer_listener : public client_object_base {
public:
    // The first listener of a name keeps it.
    virtual void listen(const char* name, server_connection* connection) = 0;
    // The newest stream that arrived while no event handler was set, or
    // null.
    virtual peer_stream2* accept() = 0;

protected:
    ~peer_listener() override = default;
};

}  // namespace rtmfplib_client
