#include "engine/core/supernode/ListenSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "engine/core/supernode/SocketAddress.h"

namespace core::supernode {

using boost::asio::ip::tcp;
using Step = ListenFailure::Step;

namespace {

using Failed = std::function<void(const ListenFailure&)>;

enum class Attempt { kListening, kPortUnusable, kFailed };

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

bool OpenSocket(tcp::acceptor& acceptor, const boost::asio::ip::address& ip, uint32_t port,
                const ListenOptions& options, const Failed& failed) {
    boost::system::error_code error;
    OpenClosedOnExec(acceptor, ip.is_v6() ? tcp::v6() : tcp::v4(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(options.reuseAddress), error);
    if (!error && options.keepAlive) acceptor.set_option(boost::asio::socket_base::keep_alive(true), error);
    if (error) failed({Step::kOpen, port, error});
    return !error;
}

// A port past 65535 is refused, never bound as its remainder.
void BindTo(tcp::acceptor& acceptor, const boost::asio::ip::address& ip, uint32_t port,
            boost::system::error_code& error) {
    if (port > std::numeric_limits<uint16_t>::max()) {
        error = boost::asio::error::invalid_argument;
        return;
    }
    acceptor.bind(tcp::endpoint(ip, static_cast<uint16_t>(port)), error);
}

// With address reuse, another program's socket can bind the same port and
// listen on it between this bind and this listen: the port is then as
// unusable as one whose bind failed. A failed bind leaves the socket
// unbound, so the next port reuses it; a bound socket cannot bind again, so
// it is closed and the next attempt opens another.
Attempt TryPort(tcp::acceptor& acceptor, const boost::asio::ip::address& ip, uint32_t port, Step step,
                const ListenOptions& options, const Failed& failed) {
    if (!acceptor.is_open() && !OpenSocket(acceptor, ip, port, options, failed)) return Attempt::kFailed;
    boost::system::error_code error;
    BindTo(acceptor, ip, port, error);
    if (error) {
        failed({step, port, error});
        return Attempt::kPortUnusable;
    }
    acceptor.listen(options.backlog, error);
    if (!error) return Attempt::kListening;
    failed({Step::kListen, port, error});
    boost::system::error_code ignored;
    acceptor.close(ignored);
    return error == boost::asio::error::address_in_use ? Attempt::kPortUnusable : Attempt::kFailed;
}

// The wanted port, the backup port, then (after a backup port that was not
// 0) one chosen by the system.
bool Listen(tcp::acceptor& acceptor, const boost::asio::ip::address& ip, uint32_t& port, const ListenOptions& options,
            const Failed& failed) {
    Attempt attempt = TryPort(acceptor, ip, port, Step::kBind, options, failed);
    if (attempt != Attempt::kPortUnusable) return attempt == Attempt::kListening;
    if (port == 0 || !options.allowFallback) return false;
    port = options.backupPort;
    attempt = TryPort(acceptor, ip, port, Step::kBindBackup, options, failed);
    if (attempt != Attempt::kPortUnusable) return attempt == Attempt::kListening;
    if (port == 0) return false;
    port = 0;
    return TryPort(acceptor, ip, port, Step::kBindFinal, options, failed) == Attempt::kListening;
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
    if (acceptor.is_open()) {
        // A listener that is already open is left as it is.
        failed({Step::kOpen, port, boost::asio::error::already_open});
        return false;
    }
    if (!Listen(acceptor, ip, port, options, failed)) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        return false;
    }
    boost::system::error_code error;
    if (port == 0) port = acceptor.local_endpoint(error).port();
    return true;
}

}  // namespace core::supernode
