#pragma once
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/entrance/HlsServer.h"

namespace boost::asio {
class io_context;
}

namespace entrancetest {

// The log and the environment a server needs, created for one test and
// destroyed after it.
class EngineSingletons {
public:
    EngineSingletons();
    ~EngineSingletons();
};

// An HlsServer (or subclass) listening on a free loopback port, its I/O
// service run by a thread of its own for the test's requests.
class RunningServer {
public:
    explicit RunningServer(
        const std::function<std::shared_ptr<core::entrance::HlsServer>(boost::asio::io_context&)>& make);
    ~RunningServer();

    core::entrance::HlsServer& server() { return *server_; }
    uint32_t port() const { return port_; }
    std::string url(const std::string& pathAndQuery) const;

private:
    std::unique_ptr<boost::asio::io_context> io_;
    std::shared_ptr<core::entrance::HlsServer> server_;
    std::thread thread_;
    uint32_t port_ = 0;
};

// Status line and body of each URL, fetched by one curl run, as
// "<status> <body>" lines in order.
std::string CurlStatusAndBody(const std::string& urls);

// A URL of size bytes ("http://cdn.test/" and letters) compressed by
// python's zlib as format says ("zlib", "gzip" or "deflate", which is raw)
// and Base64-encoded: a "url" value for enc "defb64".
std::string Defb64UrlParam(const std::string& format, size_t size);

// A listening TCP socket on 127.0.0.1 that holds a port busy.
class BusyPort {
public:
    BusyPort();
    ~BusyPort();
    uint16_t port() const { return port_; }

private:
    int socket_ = -1;
    uint16_t port_ = 0;
};

}  // namespace entrancetest
