#include "apps/demo-service/RoomSocketSession.h"

#include "apps/demo-service/RoomWebSocketServer.h"

namespace demo {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

RoomSocketSession::RoomSocketSession(beast::tcp_stream stream, RoomWebSocketServer& server, std::string roomId)
    : socket_(std::move(stream)), server_(server), roomId_(std::move(roomId)), writeDue_(socket_.get_executor()) {
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().set_option(
        boost::asio::socket_base::send_buffer_size(kSendBufferBytes), ignored);
}

RoomSocketSession::~RoomSocketSession() { server_.left(this); }

void RoomSocketSession::start(beast::http::request<beast::http::string_body> request) {
    socket_.read_message_max(RoomWebSocketServer::kMaxFrameBytes);
    socket_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    socket_.async_accept(request, [self = shared_from_this()](const beast::error_code& error) {
        if (error) return;
        self->open_ = true;
        self->server_.joined(self.get());
        self->readNext();
    });
}

void RoomSocketSession::readNext() {
    socket_.async_read(buffer_, [self = shared_from_this()](const beast::error_code& error, size_t) {
        // A read that completed as the member was dropped is not heard.
        if (error || self->closed_) return self->close();
        std::string text = beast::buffers_to_string(self->buffer_.data());
        self->buffer_.consume(self->buffer_.size());
        if (self->socket_.got_text()) self->server_.received(*self, text);
        self->readNext();
    });
}

void RoomSocketSession::send(Frame frame) {
    if (!open_ || closed_) return;
    if (writes_.size() >= kMaxQueuedFrames || queuedBytes_ + frame->size() > kMaxQueuedBytes) return drop();
    queuedBytes_ += frame->size();
    writes_.push_back(std::move(frame));
    if (writes_.size() == 1) writeNext();
}

void RoomSocketSession::writeNext() {
    if (writes_.empty() || closed_) return;
    socket_.text(true);
    Frame frame = writes_.front();
    watchWrite();
    socket_.async_write(boost::asio::buffer(*frame), [self = shared_from_this(), frame](const beast::error_code& error,
                                                                                           size_t) {
        self->writeDue_.expires_at(std::chrono::steady_clock::time_point::max());
        if (error) return self->close();
        self->queuedBytes_ -= frame->size();
        self->writes_.pop_front();
        self->writeNext();
    });
}

// A member whose queue stays short still holds a socket and its buffers:
// once it takes nothing for this long it has stopped reading.
void RoomSocketSession::watchWrite() {
    writeDue_.expires_after(kWriteStallLimit);
    writeDue_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
        auto self = weak.lock();
        // A wait that ended as the write completed, or as the next began, is not a stall.
        if (!self || error || self->writeDue_.expiry() > std::chrono::steady_clock::now()) return;
        self->drop();
    });
}

// A plain close would leave its end behind the unread frames, kept by the
// kernel for as long as the member keeps its window shut: reset instead.
void RoomSocketSession::drop() {
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().set_option(boost::asio::socket_base::linger(true, 0), ignored);
    close();
}

void RoomSocketSession::close() {
    if (closed_) return;
    closed_ = true;
    writeDue_.expires_at(std::chrono::steady_clock::time_point::max());
    server_.left(this);
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(socket_).close();
}

}  // namespace demo
