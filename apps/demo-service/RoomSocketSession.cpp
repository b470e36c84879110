#include "apps/demo-service/RoomSocketSession.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "apps/demo-service/RoomWebSocketServer.h"

namespace demo {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

RoomSocketSession::RoomSocketSession(beast::tcp_stream stream, RoomWebSocketServer& server, std::string roomId)
    : socket_(std::move(stream)), server_(server), roomId_(std::move(roomId)), stallCheck_(socket_.get_executor()) {
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().set_option(boost::asio::socket_base::send_buffer_size(kSendBufferBytes),
                                                         ignored);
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
        self->lastTaken_ = std::chrono::steady_clock::now();
        self->watchTaking();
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
    socket_.async_write(boost::asio::buffer(*frame),
                        [self = shared_from_this(), frame](const beast::error_code& error, size_t) {
                            if (error) return self->close();
                            ++self->writesDone_;
                            self->queuedBytes_ -= frame->size();
                            self->writes_.pop_front();
                            self->writeNext();
                        });
}

// A member whose queue stays short still holds a socket and its buffers,
// and frames the kernel holds for it never show in the queue: a member that
// takes nothing of either for long has stopped reading.
void RoomSocketSession::watchTaking() {
    stallCheck_.expires_after(kStallCheck);
    stallCheck_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
        auto self = weak.lock();
        if (!self || error || self->closed_) return;
        self->checkTaking();
    });
}

void RoomSocketSession::checkTaking() {
    int kernelHeld = 0;
    if (ioctl(beast::get_lowest_layer(socket_).socket().native_handle(), SIOCOUTQ, &kernelHeld) != 0) kernelHeld = 0;
    bool waiting = !writes_.empty() || kernelHeld > 0;
    // The kernel's count falls as the member acknowledges and rises as we
    // write: when it stays put and no frame of ours completes, the member
    // took nothing.
    bool took = kernelHeld != kernelHeldAtCheck_ || writesDone_ != writesDoneAtCheck_;
    kernelHeldAtCheck_ = kernelHeld;
    writesDoneAtCheck_ = writesDone_;
    auto now = std::chrono::steady_clock::now();
    if (!waiting || took) lastTaken_ = now;
    if (now - lastTaken_ >= kStallLimit) return drop();
    watchTaking();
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
    stallCheck_.cancel();
    server_.left(this);
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(socket_).close();
}

}  // namespace demo
