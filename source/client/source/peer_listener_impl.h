#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client_object_impl.h"
#include "peer_listener.h"

// A published name: each far peer's play of it becomes a stream, reported to
// the event handler or kept until accept().
namespace rtmfplib_client {

class peer_session;
class peer_stream_impl;
class server_connection_impl;

class peer_listener_impl final : public client_object_impl<peer_listener_impl, peer_listener> {
public:
    peer_listener_impl() = default;
    ~peer_listener_impl() override;

    void listen(const char* name, server_connection* connection) override;
    peer_stream2* accept() override;

    // The far peer of session plays this listener's name on flow_id.
    void open_incoming_stream(const std::shared_ptr<peer_session>& session, std::uint64_t flow_id);

private:
    std::vector<peer_stream_impl*> pending_;
    std::shared_ptr<server_connection_impl> connection_;
    std::string name_;
};

}  // namespace rtmfplib_client
