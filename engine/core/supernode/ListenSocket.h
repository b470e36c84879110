#pragma once
#include <cstdint>
#include <string>

#include "platform/foundation/Asio.h"

namespace core::supernode {

// How a server's listening socket is opened. Only sources that use Asio
// already include this.
struct ListenOptions {
    int backlog = 64;
    bool reuseAddress = false;
    // Accepted sockets inherit TCP keep-alive from the listener: one call
    // here instead of one per connection.
    bool keepAlive = false;
    // A wanted port that cannot be bound gives way to backupPort (when not
    // 0), then to one the system chooses.
    bool allowFallback = false;
    uint32_t backupPort = 0;
};

// The one way the servers open their listener: opens acceptor for address
// (checked by ParseListenAddress), binds it to port, then to the fall-backs
// on the same socket, and listens. port becomes the port bound. Each failure
// is logged under the server's name; false leaves acceptor closed, or as it
// was when it came already open.
bool OpenListenSocket(boost::asio::ip::tcp::acceptor& acceptor, const std::string& serverName,
                      const std::string& address, uint32_t& port, const ListenOptions& options);

}  // namespace core::supernode
