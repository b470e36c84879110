#include "tests/engine/core/supernode/HttpServerTestHarness.h"

#include "engine/core/common/EngineThread.h"

#include <future>
#include <sys/socket.h>
#include <sys/time.h>

namespace supernodetest {

HttpServerTestHarness::HttpServerTestHarness(Handler handler)
    : server("HLS", context, this), handler_(std::move(handler)), work_(context.get_executor()) {
    // No restart after a gap in the watchdog's ticks: a loaded machine
    // stalls the engine thread for seconds, which the watchdog takes for a
    // sleep, and the restart would drop the clients a test is serving. The
    // tests of the restart turn it on.
    core::supernode::HttpServer::Settings settings = server.GetSettings();
    settings.autoActive = false;
    server.UseSettings(settings);
}

HttpServerTestHarness::~HttpServerTestHarness() {
    if (thread_.joinable()) {
        Run([this] { server.Stop(); });
        work_.reset();
        context.stop();
        thread_.join();
    }
}

bool HttpServerTestHarness::HandleRequest(core::supernode::HttpConnection* connection) {
    clients.push_back(connection->ClientAddress());
    urls.push_back(connection->GetRequest().url);
    return handler_(connection);
}

void HttpServerTestHarness::Run(const std::function<void()>& work) {
    std::promise<void> done;
    boost::asio::post(context, [&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

bool HttpServerTestHarness::StartWith(const std::function<void(core::supernode::HttpServer::Settings&)>& tune) {
    core::supernode::HttpServer::Settings settings = server.GetSettings();
    tune(settings);
    server.UseSettings(settings);
    return Start();
}

bool HttpServerTestHarness::Start(const std::function<void(core::supernode::HttpServer&)>& setup) {
    if (setup) setup(server);
    port_ = 0;
    const bool started = server.Start("127.0.0.1", port_, false, true);
    // The thread is the server's engine thread, as in the engine: among other
    // things that blocks SIGPIPE, which a sendfile to a client that left
    // would otherwise raise and end the test.
    thread_ = std::thread([this] {
        core::common::EngineThread::Scope engineThread;
        context.run();
    });
    return started;
}

std::string HttpServerTestHarness::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string RawExchange(uint32_t port, const std::string& bytes, double seconds) {
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(port)});
    timeval timeout{static_cast<time_t>(seconds), 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    boost::asio::write(socket, boost::asio::buffer(bytes));
    return ReadUntilClosed(socket);
}

std::string ReadUntilClosed(boost::asio::ip::tcp::socket& socket) {
    std::string reply;
    std::array<char, 65536> buffer;
    boost::system::error_code error;
    while (!error) {
        const size_t count = socket.read_some(boost::asio::buffer(buffer), error);
        reply.append(buffer.data(), count);
    }
    return reply;
}

}  // namespace supernodetest
