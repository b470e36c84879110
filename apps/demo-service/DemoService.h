#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "apps/demo-service/HttpHandler.h"

namespace boost::asio {
class io_context;
}

namespace demo {

class RequestLog;
class UpgradeHandler;

// Our stand-in for the whole service on loopback: one thread, one HTTP
// listener whose requests go to the handlers in the order they were added.
// A request no handler takes gets the service's error envelope. Servers of
// other protocols can share context().
class DemoService {
public:
    // HTTP connections open at a time. While all are, a newcomer takes the
    // place of the oldest that has yet to send a whole request; more wait
    // to be accepted when none has.
    static constexpr size_t kMaxConnections = 256;

    // Binds at once; port 0 picks a free port. Throws on a bind failure.
    DemoService(const std::string& address, uint16_t port, RequestLog& log);
    ~DemoService();

    uint16_t port() const;
    boost::asio::io_context& context();
    void addHandler(std::unique_ptr<HttpHandler> handler);
    // Websocket requests on its paths go to the handler (not owned).
    void setUpgradeHandler(UpgradeHandler* handler) { upgrade_ = handler; }
    UpgradeHandler* upgradeHandler() const;

    DemoResponse dispatch(const DemoRequest& request);

    // Serves until SIGINT or SIGTERM, or stop().
    void run();
    void stop();

    // "{host}" in a JSON or HTML reply becomes the request's Host header, so
    // fixtures can name the service's own addresses (pictures, pages, CDN).
    static void fillHost(DemoResponse& reply, const DemoRequest& request);

    // {"code": 404, "msg": ...}, answered with HTTP 200 as the service does.
    static DemoResponse errorEnvelope(int code, const std::string& message);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<std::unique_ptr<HttpHandler>> handlers_;
    RequestLog& log_;
    UpgradeHandler* upgrade_ = nullptr;
};

}  // namespace demo
