// The engine's local HTTP server answering every request with one in-memory
// body, for load tests on loopback (scripts/bench-http). Prints the bound
// port on the first line of standard output and serves until SIGTERM/SIGINT.
// Usage: http_bench_server [body bytes]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/common/Log.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/core/supernode/HttpServer.h"
#include "platform/foundation/Asio.h"

namespace {

class BodyHandler : public core::supernode::HttpConnectionListener {
public:
    explicit BodyHandler(size_t size) : body_(size, 'v') {
        for (size_t i = 0; i < size; i += 64) body_[i] = static_cast<char>('a' + (i / 64) % 26);
    }

    bool HandleRequest(core::supernode::HttpConnection* connection) override {
        return connection->SendResponse(200, "OK", "application/octet-stream", body_);
    }

private:
    std::string body_;
};

}  // namespace

int main(int argc, char** argv) {
    const size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2 * 1024 * 1024;
    core::common::Log::Create();
    core::common::Log::Instance()->SetLogType(0);

    boost::asio::io_context context;
    BodyHandler handler(size);
    core::supernode::HttpServer server("HLS", context, &handler);
    // Keep-alive as a browser-facing server would run it: nginx's default
    // of 1000 requests per connection.
    core::supernode::HttpServer::Settings settings;
    settings.keepAlive = true;
    settings.maxRequests = 1000;
    server.UseSettings(settings);
    uint32_t port = 0;
    if (!server.Start("127.0.0.1", port, false, true)) return 1;
    std::printf("%u\n", port);
    std::fflush(stdout);

    boost::asio::signal_set signals(context, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) {
        server.Stop();
        context.stop();
    });
    context.run();
    return 0;
}
