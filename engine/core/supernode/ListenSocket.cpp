#include "engine/core/supernode/ListenSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "engine/core/supernode/SocketAddress.h"

namespace core::supernode {

using boost::asio::ip::tcp;
using Step = ListenFailure::Step;

namespace {

using Failed = std::function<void(const ListenFailure&)>;

bool BindTo(tcp::acceptor& acceptor, const boost::asio::ip::address& ip, uint32_t port, Step step,
            const Failed& failed) {
    boost::system::error_code error;
    acceptor.bind(tcp::endpoint(ip, static_cast<uint16_t>(port)), error);
    if (error) failed({step, port, error});
    return !error;
}

// Every attempt uses the same socket: the wanted port, the backup port, then
// (after a backup port that was not 0) one chosen by the system.
bool Bind(tcp::acceptor& acceptor, const boost::asio::ip::address& ip, uint32_t& port, const ListenOptions& options,
          const Failed& failed) {
    if (BindTo(acceptor, ip, port, Step::kBind, failed)) return true;
    if (port == 0 || !options.allowFallback) return false;
    port = options.backupPort;
    if (BindTo(acceptor, ip, port, Step::kBindBackup, failed)) return true;
    if (port == 0) return false;
    port = 0;
    return BindTo(acceptor, ip, port, Step::kBindFinal, failed);
}

// Programs the process starts do not inherit the listener: one that outlived
// a restart would keep the port from it, and clients would wait on its copy,
// where no one accepts. Asio opens sockets without close-on-exec, and
// setting it afterwards leaves a moment for another thread to start one.
void OpenClosedOnExec(tcp::acceptor& acceptor, const tcp& protocol, boost::system::error_code& error) {
    const int handle = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, protocol.protocol());
    if (handle < 0) {
        error.assign(errno, boost::system::system_category());
        return;
    }
    acceptor.assign(protocol, handle, error);
    if (error) ::close(handle);
}

}  // namespace

bool OpenListenSocket(tcp::acceptor& acceptor, const std::string& address, uint32_t& port, const ListenOptions& options,
                      const Failed& failed) {
    boost::asio::ip::address ip;
    if (!ParseListenAddress(address, ip)) {
        // Never a silent fall-back to every interface.
        failed({Step::kAddress, port, boost::asio::error::invalid_argument});
        return false;
    }
    boost::system::error_code error;
    if (acceptor.is_open()) {
        // A listener that is already open is left as it is.
        failed({Step::kOpen, port, boost::asio::error::already_open});
        return false;
    }
    OpenClosedOnExec(acceptor, ip.is_v6() ? tcp::v6() : tcp::v4(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(options.reuseAddress), error);
    if (!error && options.keepAlive) acceptor.set_option(boost::asio::socket_base::keep_alive(true), error);
    bool bound = false;
    if (error) {
        failed({Step::kOpen, port, error});
    } else if (Bind(acceptor, ip, port, options, failed)) {
        acceptor.listen(options.backlog, error);
        if (error) failed({Step::kListen, port, error});
        bound = !error;
    }
    if (!bound) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        return false;
    }
    if (port == 0) port = acceptor.local_endpoint(error).port();
    return true;
}

}  // namespace core::supernode
