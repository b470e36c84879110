#pragma once
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/supernode/HttpConnection.h"
#include "engine/core/supernode/HttpServer.h"
#include "platform/foundation/Asio.h"
#include "tests/engine/core/supernode/EngineTestLog.h"

namespace supernodetest {

// A local HTTP server on its own engine thread, answering with a test
// handler, for tests that talk to it with curl, python or raw sockets from
// the test thread.
class HttpServerTestHarness : public core::supernode::HttpConnectionListener {
public:
    using Handler = std::function<bool(core::supernode::HttpConnection*)>;

    explicit HttpServerTestHarness(Handler handler);
    ~HttpServerTestHarness();

    bool HandleRequest(core::supernode::HttpConnection* connection) override;

    // Runs work on the engine thread and waits for it.
    void Run(const std::function<void()>& work);
    // Starts the server on 127.0.0.1 and a free port (before the thread runs
    // the handlers); false when it did not listen.
    bool Start(const std::function<void(core::supernode::HttpServer&)>& setup = {});
    // The same, with the server's settings changed by tune first.
    bool StartWith(const std::function<void(core::supernode::HttpServer::Settings&)>& tune);
    uint32_t port() const { return port_; }
    std::string Url(const std::string& path) const;

    QuietEngineLog log;  // first, so that it goes after the server

    // What the handler saw, in order: client address and url per request.
    std::vector<std::string> clients;
    std::vector<std::string> urls;

    boost::asio::io_context context;
    core::supernode::HttpServer server;

private:
    Handler handler_;
    uint32_t port_ = 0;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
};

// Reads from the socket until the peer closes it (or its receive time-out).
std::string ReadUntilClosed(boost::asio::ip::tcp::socket& socket);

// Writes bytes to 127.0.0.1:port and returns everything read until the
// server closes, or until seconds pass.
std::string RawExchange(uint32_t port, const std::string& bytes, double seconds = 5.0);

}  // namespace supernodetest
