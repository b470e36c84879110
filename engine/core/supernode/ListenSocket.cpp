#include "engine/core/supernode/ListenSocket.h"

#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/SocketAddress.h"

namespace core::supernode {

using boost::asio::ip::tcp;
using namespace core::common::log_names;

namespace {

constexpr common::LogScope kListenSocketLog{"core::supernode::ListenSocket"};

void LogFailure(const char* step, const std::string& serverName, const std::string& address, uint32_t port,
                const boost::system::error_code& error) {
    kListenSocketLog(kLogError, "[%s]%s tcp port at address %s:%u failed (%u:%s)", serverName.c_str(), step,
                     address.c_str(), port, static_cast<unsigned>(error.value()), error.message().c_str());
}

// Every attempt uses the same socket: the wanted port, the backup port, then
// one chosen by the system.
bool Bind(tcp::acceptor& acceptor, const boost::asio::ip::address& ip, const std::string& serverName,
          const std::string& address, uint32_t& port, const ListenOptions& options) {
    boost::system::error_code error;
    acceptor.bind(tcp::endpoint(ip, static_cast<uint16_t>(port)), error);
    if (!error) return true;
    LogFailure("Bind", serverName, address, port, error);
    if (port == 0 || !options.allowFallback) return false;
    for (const uint32_t fallback : {options.backupPort, 0u}) {
        if (fallback == port) continue;
        port = fallback;
        acceptor.bind(tcp::endpoint(ip, static_cast<uint16_t>(port)), error);
        if (!error) return true;
        LogFailure(fallback == 0 ? "Bind random" : "Bind backup", serverName, address, port, error);
    }
    return false;
}

}  // namespace

bool OpenListenSocket(tcp::acceptor& acceptor, const std::string& serverName, const std::string& address,
                      uint32_t& port, const ListenOptions& options) {
    boost::asio::ip::address ip;
    if (!ParseListenAddress(address, ip)) {
        // Never a silent fall-back to every interface.
        kListenSocketLog(kLogError, "[%s]Invalid listen address(%s)", serverName.c_str(), address.c_str());
        return false;
    }
    boost::system::error_code error;
    if (acceptor.is_open()) {
        // A listener that is already open is left as it is.
        LogFailure("Open", serverName, address, port, boost::asio::error::already_open);
        return false;
    }
    acceptor.open(ip.is_v6() ? tcp::v6() : tcp::v4(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(options.reuseAddress), error);
    if (!error && options.keepAlive) acceptor.set_option(boost::asio::socket_base::keep_alive(true), error);
    bool bound = false;
    if (error) {
        LogFailure("Open", serverName, address, port, error);
    } else if (Bind(acceptor, ip, serverName, address, port, options)) {
        acceptor.listen(options.backlog, error);
        if (error) LogFailure("Listen on", serverName, address, port, error);
        bound = !error;
    }
    if (!bound) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        return false;
    }
    if (port == 0) port = acceptor.local_endpoint(error).port();
    kListenSocketLog(kLogInfo, "[%s]Listen at address %s:%u successfully", serverName.c_str(), address.c_str(), port);
    return true;
}

}  // namespace core::supernode
