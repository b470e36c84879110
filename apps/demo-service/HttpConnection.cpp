#include "apps/demo-service/HttpConnection.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "apps/demo-service/UpgradeHandler.h"
#include "platform/foundation/Beast.h"

namespace demo {

namespace beast = boost::beast;
namespace http = beast::http;

struct HttpConnection::Impl {
    explicit Impl(boost::asio::ip::tcp::socket socket) : stream(std::move(socket)) {}
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
    // A paced reply: its serializer (header only), its body and how much of
    // it went out.
    std::optional<http::response_serializer<http::string_body>> header;
    std::string pacedBody;
    size_t pacedSent = 0;
    std::optional<boost::asio::steady_timer> pause;
};

namespace {

constexpr int kSlicesPerSecond = 20;

}  // namespace

HttpConnection::HttpConnection(boost::asio::ip::tcp::socket socket, Listener::Slot slot, Dispatch dispatch,
                               UpgradeHandler* upgrade)
    : impl_(std::make_unique<Impl>(std::move(socket))),
      slot_(std::move(slot)),
      dispatch_(std::move(dispatch)),
      upgrade_(upgrade) {}

HttpConnection::~HttpConnection() = default;

void HttpConnection::start() { doRead(); }

void HttpConnection::close() {
    if (closed_) return;
    closed_ = true;
    reading_ = false;
    beast::error_code ignored;
    impl_->stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    impl_->stream.close();
    slot_.reset();
}

void HttpConnection::doRead() {
    reading_ = true;
    readHead(kHeadDeadline);
}

void HttpConnection::withhold() { readHead(kWithheldHold); }

void HttpConnection::readHead(std::chrono::seconds deadline) {
    impl_->parser.emplace();
    impl_->stream.expires_after(deadline);
    http::async_read_header(
        impl_->stream, impl_->buffer, *impl_->parser,
        [self = shared_from_this()](const beast::error_code& error, size_t) { self->onHead(error); });
}

void HttpConnection::onHead(const boost::system::error_code& error) {
    if (endsOn(error)) return;
    if (impl_->parser->is_done()) return onRead({});
    impl_->stream.expires_after(kBodyDeadline);
    http::async_read(impl_->stream, impl_->buffer, *impl_->parser,
                     [self = shared_from_this()](const beast::error_code& e, size_t) { self->onRead(e); });
}

bool HttpConnection::endsOn(const boost::system::error_code& error) {
    if (!error) return false;
    reading_ = false;
    if (closed_) return true;
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == boost::asio::error::connection_reset || error == boost::asio::error::operation_aborted) {
        beast::error_code ignored;
        impl_->stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        return true;
    }
    std::cerr << "demo-service: read failed: " << error.message() << std::endl;
    return true;
}

void HttpConnection::onRead(const boost::system::error_code& error) {
    if (endsOn(error)) return;
    reading_ = false;
    impl_->request = impl_->parser->release();
    DemoRequest request;
    request.method = std::string(impl_->request.method_string());
    request.target = std::string(impl_->request.target());
    request.parseTarget();
    for (const auto& field : impl_->request)
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request.body = impl_->request.body();
    if (upgrade_ && beast::websocket::is_upgrade(impl_->request) && upgrade_->accepts(request)) {
        impl_->stream.expires_never();
        slot_.reset();  // the websocket server counts its own
        upgrade_->upgrade(std::move(impl_->stream), std::move(impl_->request), request);
        return;
    }

    DemoResponse reply = dispatch_(request);
    if (reply.withheld) return withhold();
    bool keepAlive = impl_->request.keep_alive();
    auto& response = impl_->response;
    response = {};
    response.version(impl_->request.version());
    response.result(static_cast<http::status>(reply.status));
    response.set(http::field::server, "demo-service");
    response.set(http::field::content_type, reply.contentType);
    for (const auto& [name, value] : reply.headers) response.set(name, value);
    response.keep_alive(keepAlive);
    response.body() = std::move(reply.body);
    response.prepare_payload();
    // A HEAD reply states the length of what a GET would bring, without it.
    if (impl_->request.method() == http::verb::head) response.body().clear();
    if (reply.delaySeconds > 0) {
        auto& pause = impl_->pause;
        if (!pause) pause.emplace(impl_->stream.get_executor());
        pause->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(reply.delaySeconds)));
        reply.delaySeconds = 0;
        pause->async_wait([self = shared_from_this(), keepAlive, reply](const boost::system::error_code& waited) {
            if (waited || self->closed_) return;
            self->impl_->stream.expires_after(kBodyDeadline);
            self->writeResponse(keepAlive, reply);
        });
        return;
    }
    writeResponse(keepAlive, reply);
}

void HttpConnection::writeResponse(bool keepAlive, const DemoResponse& reply) {
    if (reply.bytesPerSecond > 0 && !impl_->response.body().empty()) {
        writePaced(keepAlive, reply.bytesPerSecond);
        return;
    }
    http::async_write(
        impl_->stream, impl_->response,
        [self = shared_from_this(), keepAlive](const beast::error_code& e, size_t) { self->onWrite(e, keepAlive); });
}

void HttpConnection::onWrite(const boost::system::error_code& error, bool keepAlive) {
    if (error) return;
    if (!keepAlive) {
        beast::error_code ignored;
        impl_->stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        return;
    }
    doRead();
}

void HttpConnection::writePaced(bool keepAlive, int64_t bytesPerSecond) {
    impl_->pacedBody = std::move(impl_->response.body());
    impl_->pacedSent = 0;
    impl_->response.body().clear();
    impl_->response.content_length(impl_->pacedBody.size());
    impl_->header.emplace(impl_->response);
    const size_t sliceBytes = std::max<size_t>(1, static_cast<size_t>(bytesPerSecond / kSlicesPerSecond));
    http::async_write_header(impl_->stream, *impl_->header,
                             [self = shared_from_this(), keepAlive, sliceBytes](const beast::error_code& e, size_t) {
                                 if (e) return;
                                 self->writeNextSlice(keepAlive, sliceBytes);
                             });
}

void HttpConnection::writeNextSlice(bool keepAlive, size_t sliceBytes) {
    const std::string& body = impl_->pacedBody;
    if (impl_->pacedSent >= body.size()) {
        onWrite({}, keepAlive);
        return;
    }
    const size_t length = std::min(sliceBytes, body.size() - impl_->pacedSent);
    impl_->stream.expires_after(std::chrono::seconds(30));
    boost::asio::async_write(
        impl_->stream, boost::asio::buffer(body.data() + impl_->pacedSent, length),
        [self = shared_from_this(), keepAlive, sliceBytes](const beast::error_code& error, size_t written) {
            if (error) return;
            self->impl_->pacedSent += written;
            auto& pause = self->impl_->pause;
            if (!pause) pause.emplace(self->impl_->stream.get_executor());
            pause->expires_after(std::chrono::milliseconds(1000 / kSlicesPerSecond));
            pause->async_wait([self, keepAlive, sliceBytes](const boost::system::error_code& waited) {
                if (!waited) self->writeNextSlice(keepAlive, sliceBytes);
            });
        });
}

}  // namespace demo
