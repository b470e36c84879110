#include "apps/demo-service/ChatTcpSession.h"

#include <ctime>

#include "apps/demo-service/ChatTcpServer.h"

namespace demo {

namespace asio = boost::asio;

namespace {

constexpr uint16_t kJoin = 261;
constexpr uint16_t kJoinReply = 262;
constexpr uint16_t kMessage = 1025;

void put(std::string& out, uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

uint32_t get(const uint8_t* at, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | at[i];
    return value;
}

}  // namespace

ChatTcpSession::ChatTcpSession(asio::ip::tcp::socket socket, Listener::Slot slot, ChatRooms& rooms, uint32_t sessionId)
    : socket_(std::move(socket)),
      idle_(socket_.get_executor()),
      joinBy_(std::chrono::steady_clock::now() + kJoinDeadline),
      slot_(std::move(slot)),
      rooms_(rooms),
      sessionId_(sessionId) {}

ChatTcpSession::~ChatTcpSession() { rooms_.leave(this); }

void ChatTcpSession::start() {
    armIdleTimer();
    readHeader();
}

// Packets keep a member, but not a connection that has yet to join.
void ChatTcpSession::armIdleTimer() {
    if (joined_)
        idle_.expires_after(kIdleLimit);
    else
        idle_.expires_at(joinBy_);
    idle_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
        if (auto self = weak.lock(); self && !error) self->close();
    });
}

void ChatTcpSession::readHeader() {
    asio::async_read(
        socket_, asio::buffer(header_),
        [self = shared_from_this()](const boost::system::error_code& error, size_t) { self->onHeader(error); });
}

void ChatTcpSession::onHeader(const boost::system::error_code& error) {
    if (error || closed_) return close();
    armIdleTimer();
    uint16_t command = static_cast<uint16_t>(get(header_.data(), 2));
    uint32_t length = get(header_.data() + 4, 4);
    if (length > ChatTcpServer::kMaxBody) return close();
    readBody(command, length);
}

void ChatTcpSession::readBody(uint16_t command, uint32_t length) {
    body_.assign(length, '\0');
    asio::async_read(socket_, asio::buffer(body_),
                     [self = shared_from_this(), command](const boost::system::error_code& error, size_t) {
                         if (error || self->closed_) return self->close();
                         self->handle(command, self->body_);
                         if (!self->closing_) self->readHeader();
                     });
}

void ChatTcpSession::handle(uint16_t command, const std::string& body) {
    // Heartbeats (1) only keep the member: every packet re-arms the idle timer.
    if (command == kJoin) handleJoin(body);
}

void ChatTcpSession::handleJoin(const std::string& body) {
    auto join = nlohmann::json::parse(body, nullptr, false);
    std::string roomId = join.is_object() && join.contains("roomId") ? join["roomId"].dump() : std::string();
    if (!roomId.empty() && roomId.front() == '"') roomId = join["roomId"].get<std::string>();
    bool tokenGood = join.is_object() && join.value("token", nlohmann::json()).is_string() && !roomId.empty() &&
                     rooms_.hasRoom(roomId) && join["token"] == rooms_.token(roomId);
    if (!tokenGood) {
        send(kJoinReply, nlohmann::json{{"code", 403}, {"msg", "聊天室口令无效"}}.dump(), sessionId_);
        if (++refusals_ >= 2) closeAfterReplies();
        return;
    }
    if (joined_) rooms_.leave(this);
    std::string vtkey = rooms_.join(roomId, this);
    send(kJoinReply, nlohmann::json{{"code", 0}, {"msg", ""}, {"vtkey", vtkey}}.dump(), sessionId_);
    if (!joined_) playScript();
    joined_ = true;
    armIdleTimer();
}

void ChatTcpSession::playScript() {
    for (const auto& step : rooms_.script()) {
        auto timer = std::make_shared<asio::steady_timer>(socket_.get_executor());
        timer->expires_after(std::chrono::milliseconds(static_cast<int64_t>(step.value("after", 0.0) * 1000)));
        timer->async_wait([weak = weak_from_this(), timer, message = step.value("message", nlohmann::json::object())](
                              const boost::system::error_code& error) {
            if (auto self = weak.lock(); self && !error && !self->closed_) self->push(message);
        });
    }
}

void ChatTcpSession::push(const nlohmann::json& message) {
    nlohmann::json line = message;
    if (!line.contains("addtime")) line["addtime"] = std::to_string(std::time(nullptr));
    send(kMessage, line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void ChatTcpSession::send(uint16_t command, const std::string& body, uint32_t replySession) {
    if (closed_ || closing_) return;
    // A member that stopped reading is dropped rather than buffered for.
    if (writes_.size() >= kMaxQueuedWrites) return close();
    std::string packet;
    packet.reserve(24 + body.size());
    put(packet, command, 2);
    put(packet, 0, 2);
    put(packet, body.size(), 4);
    put(packet, sessionId_, 4);
    put(packet, replySession, 4);
    put(packet, 0, 8);
    packet += body;
    writes_.push_back(std::move(packet));
    if (writes_.size() == 1) writeNext();
}

void ChatTcpSession::writeNext() {
    if (writes_.empty() || closed_) return;
    asio::async_write(socket_, asio::buffer(writes_.front()),
                      [self = shared_from_this()](const boost::system::error_code& error, size_t) {
                          if (error) return self->close();
                          self->writes_.pop_front();
                          if (self->writes_.empty() && self->closing_) return self->close();
                          self->writeNext();
                      });
}

void ChatTcpSession::closeAfterReplies() {
    closing_ = true;
    if (writes_.empty()) close();
}

void ChatTcpSession::close() {
    if (closed_) return;
    closed_ = true;
    rooms_.leave(this);
    idle_.cancel();
    boost::system::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    slot_.reset();
}

}  // namespace demo
