#include "tests/engine/core/supernode/HttpTestPeer.h"

#include <chrono>

namespace supernodetest {

using boost::asio::ip::tcp;

struct HttpTestPeer::Session : std::enable_shared_from_this<Session> {
    Session(boost::asio::io_context& context, Script script, int pause,
            std::shared_ptr<std::vector<std::string>> requests)
        : socket(context), timer(context), script(std::move(script)), pause(pause), requests(std::move(requests)) {}

    void Read() {
        auto self = shared_from_this();
        socket.async_read_some(boost::asio::buffer(buffer),
                               [self](const boost::system::error_code& error, size_t bytes) {
                                   if (error) return;
                                   self->received.append(self->buffer.data(), bytes);
                                   if (!self->RequestComplete()) return self->Read();
                                   self->requests->push_back(self->received);
                                   self->pieces = self->script(self->received);
                                   self->WriteNext();
                               });
    }

    bool RequestComplete() const {
        const size_t end = received.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        size_t length = 0;
        const size_t at = received.find("Content-Length: ");
        if (at != std::string::npos && at < end) length = std::stoul(received.substr(at + 16));
        return received.size() >= end + 4 + length;
    }

    void WriteNext() {
        if (next == pieces.size()) {
            boost::system::error_code ignored;
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
            return;
        }
        auto self = shared_from_this();
        boost::asio::async_write(
            socket, boost::asio::buffer(pieces[next]), [self](const boost::system::error_code& error, size_t) {
                if (error) return;
                ++self->next;
                self->timer.expires_after(std::chrono::milliseconds(self->pause));
                self->timer.async_wait([self](const boost::system::error_code&) { self->WriteNext(); });
            });
    }

    tcp::socket socket;
    boost::asio::steady_timer timer;
    Script script;
    int pause;
    std::shared_ptr<std::vector<std::string>> requests;
    std::array<char, 65536> buffer{};
    std::string received;
    std::vector<std::string> pieces;
    size_t next = 0;
};

HttpTestPeer::HttpTestPeer(boost::asio::io_context& context, Script script, int pauseMilliseconds)
    : context_(context),
      acceptor_(context, tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0)),
      script_(std::move(script)),
      pauseMilliseconds_(pauseMilliseconds),
      requests_(std::make_shared<std::vector<std::string>>()) {
    Accept();
}

HttpTestPeer::~HttpTestPeer() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

uint16_t HttpTestPeer::port() const { return acceptor_.local_endpoint().port(); }

void HttpTestPeer::Accept() {
    auto session = std::make_shared<Session>(context_, script_, pauseMilliseconds_, requests_);
    acceptor_.async_accept(session->socket, [this, session](const boost::system::error_code& error) {
        if (error) return;
        session->Read();
        Accept();
    });
}

}  // namespace supernodetest
