#pragma once
#include <cstdint>
#include <functional>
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
    // A wanted port that cannot be bound, or that another socket listens on
    // by the time this one listens, gives way to backupPort; when that is not
    // 0 and fails either way too, to one the system chooses.
    bool allowFallback = false;
    uint32_t backupPort = 0;
};

// One step of opening a listener that failed. Each server words its own log
// lines, so the helper only reports what happened.
struct ListenFailure {
    enum class Step {
        kAddress,     // the address text is neither IPv4 nor IPv6
        kOpen,        // socket, address reuse or keep-alive
        kBind,        // the wanted port
        kBindBackup,  // the second attempt, at backupPort (0: system-chosen)
        kBindFinal,   // the third attempt, system-chosen, after a backup port
        kListen,      // port in use: the next port is tried as after a bind
    };
    Step step;
    uint32_t port;  // of the attempt
    boost::system::error_code error;
};

// The one way the servers open their listener: opens acceptor for address
// (checked by ParseListenAddress), binds it to port and listens, then does
// so at the fall-backs. port becomes the port listened on. Each failed step
// goes to failed; false leaves acceptor closed, or as it was when it came
// already open.
bool OpenListenSocket(boost::asio::ip::tcp::acceptor& acceptor, const std::string& address, uint32_t& port,
                      const ListenOptions& options, const std::function<void(const ListenFailure&)>& failed);

}  // namespace core::supernode
