#include "tests/support/LoopbackHttpServer.h"

#include <mutex>
#include <thread>

#include "platform/foundation/Beast.h"

namespace nettest {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct LoopbackHttpServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    Handler handler;
    mutable std::mutex mutex;
    std::vector<Request> received;
    std::thread thread;

    struct Connection {
        tcp::socket socket;
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> response;
        asio::steady_timer timer;
        explicit Connection(tcp::socket s) : socket(std::move(s)), timer(socket.get_executor()) {}
    };

    void accept() {
        acceptor.async_accept([self = this](boost::system::error_code error, tcp::socket socket) {
            if (error) return;
            self->serve(std::make_shared<Connection>(std::move(socket)));
            self->accept();
        });
    }

    void serve(std::shared_ptr<Connection> connection) {
        http::async_read(connection->socket, connection->buffer, connection->request,
                         [self = this, connection](boost::system::error_code error, size_t) {
                             if (!error) self->answer(connection);
                         });
    }

    void answer(const std::shared_ptr<Connection>& connection) {
        Request request;
        request.method = std::string(connection->request.method_string());
        request.target = std::string(connection->request.target());
        request.body = connection->request.body();
        for (const auto& field : connection->request) {
            request.headers.add(std::string(field.name_string()), std::string(field.value()));
        }
        {
            std::lock_guard lock(mutex);
            received.push_back(request);
        }
        Reply reply = handler(request);
        auto& response = connection->response;
        response.version(11);
        response.result(static_cast<unsigned>(reply.status));
        response.set(http::field::content_type, reply.contentType);
        for (const auto& [name, value] : reply.headers.fields()) response.set(name, value);
        response.keep_alive(false);
        response.body() = reply.body;
        response.prepare_payload();
        connection->timer.expires_after(std::chrono::milliseconds(static_cast<int64_t>(reply.delay * 1000)));
        connection->timer.async_wait([connection](boost::system::error_code) {
            http::async_write(connection->socket, connection->response,
                              [connection](boost::system::error_code, size_t) {
                                  boost::system::error_code ignored;
                                  connection->socket.shutdown(tcp::socket::shutdown_send, ignored);
                              });
        });
    }
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : impl_(std::make_shared<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    impl_->io.stop();
    impl_->thread.join();
}

uint16_t LoopbackHttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

}  // namespace nettest
