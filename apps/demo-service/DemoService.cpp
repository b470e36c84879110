#include "apps/demo-service/DemoService.h"

#include <iostream>

#include <nlohmann/json.hpp>

#include "apps/demo-service/Arrivals.h"
#include "apps/demo-service/HttpConnection.h"
#include "apps/demo-service/Listener.h"
#include "apps/demo-service/RequestLog.h"
#include "platform/foundation/Asio.h"

namespace demo {

using boost::asio::ip::tcp;

struct DemoService::Impl {
    explicit Impl(DemoService& service, const std::string& address, uint16_t port)
        : listener(
              io, address, port, kMaxConnections,
              [this, &service](tcp::socket socket, Listener::Slot slot) {
                  auto dispatch = [&service](const DemoRequest& request) { return service.dispatch(request); };
                  auto connection = std::make_shared<HttpConnection>(std::move(socket), std::move(slot), dispatch,
                                                                     service.upgradeHandler());
                  arrivals.add(connection);
                  connection->start();
              },
              [this] { return arrivals.closeOldestWaiting(); }) {}
    boost::asio::io_context io{1};
    Arrivals arrivals;
    Listener listener;
    boost::asio::signal_set signals{io, SIGINT, SIGTERM};
};

DemoService::DemoService(const std::string& address, uint16_t port, RequestLog& log)
    : impl_(std::make_unique<Impl>(*this, address, port)), log_(log) {}

DemoService::~DemoService() = default;

uint16_t DemoService::port() const { return impl_->listener.port(); }

boost::asio::io_context& DemoService::context() { return impl_->io; }

void DemoService::addHandler(std::unique_ptr<HttpHandler> handler) { handlers_.push_back(std::move(handler)); }

UpgradeHandler* DemoService::upgradeHandler() const { return upgrade_; }

DemoResponse DemoService::errorEnvelope(int code, const std::string& message) {
    nlohmann::json body = {{"code", code}, {"msg", message}};
    return DemoResponse{200, "application/json; charset=utf-8",
                        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

void DemoService::fillHost(DemoResponse& reply, const DemoRequest& request) {
    if (reply.contentType.rfind("application/json", 0) != 0 && reply.contentType.rfind("text/html", 0) != 0) return;
    const std::string from = "{host}";
    const std::string host = request.header("Host").value_or("127.0.0.1");
    std::string& text = reply.body;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + host.size()))
        text.replace(at, from.size(), host);
}

DemoResponse DemoService::dispatch(const DemoRequest& request) {
    DemoResponse reply = errorEnvelope(404, "no such interface: " + request.path);
    for (auto& handler : handlers_) {
        if (auto answer = handler->handle(request)) {
            reply = std::move(*answer);
            break;
        }
    }
    fillHost(reply, request);
    log_.record(request, reply.status);
    return reply;
}

void DemoService::run() {
    impl_->signals.async_wait([this](const boost::system::error_code& error, int) {
        if (!error) stop();
    });
    impl_->listener.start();
    impl_->io.run();
}

void DemoService::stop() {
    boost::system::error_code ignored;
    impl_->listener.stop();
    impl_->signals.cancel(ignored);
    impl_->io.stop();
}

}  // namespace demo
