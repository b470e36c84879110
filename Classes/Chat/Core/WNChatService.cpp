#include "Classes/Chat/Core/WNChatService.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "Classes/Chat/API/WNChatMessageRequest.h"
#include "Classes/Chat/Core/NSStringHTTPExtensions.h"
#include "Classes/Chat/Model/WNChatFields.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/Model/WNChatServerInfo.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/log/Log.h"
#include "platform/net/AsyncSocket.h"

namespace {

constexpr long kReadTag = 0;
constexpr long kWriteTag = 1;
constexpr const char* kServiceErrorDomain = "WNChatService";
constexpr long kBadStream = -2;
constexpr long kBadJoinReply = -1;

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

void removeAll(std::string& text, const std::string& part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

std::string dumped(const nlohmann::json& object) {
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

WNChatService::WNChatService() = default;

WNChatService::~WNChatService() {
    cancelReconnect();
    cancelHealthTimer();
    stopHeartbeat();
    if (socket_) socket_->setDelegate(nullptr);
}

bool WNChatService::isConnected() const { return socket_ && socket_->isConnected(); }

const std::shared_ptr<WNChatMessageRequest>& WNChatService::messageRequest() {
    if (!messageRequest_)
        messageRequest_ = WNRequest::createRequestWithDelegate<WNChatMessageRequest>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
    return messageRequest_;
}

void WNChatService::setServerInfo(const std::shared_ptr<WNChatServerInfo>& info) {
    serverInfo_ = info;
    if (!info) return;
    socketToken_ = info->token;
    std::string server = lowercased(trimmed(info->server));
    removeAll(server, "http://");
    size_t colon = server.find(':');
    serverHost_ = server.substr(0, colon);
    if (colon != std::string::npos)
        serverPort_ = static_cast<uint16_t>(std::strtol(server.c_str() + colon + 1, nullptr, 10));
}

void WNChatService::joinChatWithRoomId(const std::string& roomId) {
    if (roomId.empty() || isConnected()) return;
    if (auto owner = delegate.lock()) owner->chatServiceLoading(*this);
    chatRoomId_ = roomId;
    reconnectTries_ = 0;
    reconnect();
}

void WNChatService::reconnect() {
    cancelReconnect();
    if (isConnected()) disconnect();
    if (serverHost_.empty()) return;
    if (!socket_) socket_ = std::make_unique<net::AsyncSocket>(this);
    if (!socket_->connectToHost(serverHost_, serverPort_, kConnectTimeout)) return;
    closingError_.reset();
    willDisconnectError_.reset();
    startHeartbeat();
}

void WNChatService::disconnect() {
    cancelReconnect();
    cancelHealthTimer();
    stopHeartbeat();
    ++connection_;
    if (!socket_) return;
    // Dropped without a close report: the owner asked for it.
    socket_->setDelegate(nullptr);
    socket_->disconnect();
    socket_.reset();
}

void WNChatService::startHeartbeat() {
    stopHeartbeat();
    std::weak_ptr<WNChatService> weak = weak_from_this();
    heartbeat_ = foundation::Timer::scheduled(kHeartbeatInterval, true, [weak](foundation::Timer&) {
        if (auto self = weak.lock()) self->sendCommand(WNChatPacket::kHeartbeat);
    });
}

void WNChatService::stopHeartbeat() {
    if (heartbeat_) heartbeat_->invalidate();
    heartbeat_.reset();
}

void WNChatService::sendCommand(uint16_t command, std::string_view body) {
    if (!socket_) return;
    socket_->writeData(WNChatPacket::make(command, sessionId_, body), kWriteTimeout, kWriteTag);
}

void WNChatService::sendJoin() {
    nlohmann::json join = {
        {"roomId", static_cast<int32_t>(std::strtoll(chatRoomId_.c_str(), nullptr, 10))},
        {"token", socketToken_},
        {"uid", 0},
        {"cType", 3},
        {"cVersion", "Korvanta_iPad_V" + foundation::Bundle::main().shortVersion()},
        {"groupMode", 0},
    };
    sendCommand(WNChatPacket::kJoin, dumped(join));
}

void WNChatService::socketDidConnectToHost(net::AsyncSocket& socket, const std::string&, uint16_t) {
    // A part packet left from an earlier connection is no start of this one.
    reader_.reset();
    sendJoin();
    socket.readData(-1, kReadTag);
}

void WNChatService::socketDidReadData(net::AsyncSocket&, const std::string& data, long) {
    reader_.append(data);
    takePackets();
}

// Takes a bounded share of the packets; when more are complete the rest
// waits for a later turn, after whatever else the loop has to do, and the
// socket is read again only once they are all taken.
void WNChatService::takePackets() {
    auto result =
        reader_.take({kPacketsPerTurn, kBodyBytesPerTurn},
                     [this](const WNChatPacketHeader& header, std::string_view body) { handlePacket(header, body); });
    logDroppedPackets();
    if (!socket_) return;  // a delegate call above closed the room
    if (result == WNChatPacketReader::Result::BodyTooLong) return closeForBadStream();
    if (result == WNChatPacketReader::Result::Ok) return socket_->readData(-1, kReadTag);
    std::weak_ptr<WNChatService> weak = weak_from_this();
    foundation::RunLoop::main().post([weak, connection = connection_] {
        auto self = weak.lock();
        if (self && self->socket_ && self->connection_ == connection) self->takePackets();
    });
}

void WNChatService::logDroppedPackets() {
    const size_t dropped = reader_.skippedPackets() - droppedLogged_;
    if (dropped == 0) return;
    const double now = foundation::Clock::nowSeconds();
    if (lastDropLog_ && now - *lastDropLog_ < kDropLogInterval) return;
    lastDropLog_ = now;
    droppedLogged_ = reader_.skippedPackets();
    WN_LOG_WARN("chat: dropped %zu pushed packet(s) longer than %u bytes", dropped,
                static_cast<unsigned>(WNChatPacketReader::kMaxKeptBody));
}

void WNChatService::closeForBadStream() {
    closingError_ = net::Error::make(kServiceErrorDomain, kBadStream, "A packet announced a body too long to accept.");
    socket_->disconnect();
}

void WNChatService::handlePacket(const WNChatPacketHeader& header, std::string_view body) {
    if (header.command == WNChatPacket::kMessage)
        handlePushedMessage(body);
    else if (header.command == WNChatPacket::kJoinReply)
        handleJoinReply(header, body);
}

void WNChatService::handlePushedMessage(std::string_view body) {
    auto object = nlohmann::json::parse(body, nullptr, false);
    auto line = WNChatMessage::fromJSON(object);
    // A line without text would be an empty bubble.
    if (!line || line->message.empty()) return;
    deliver([line](WNChatServiceDelegate& owner, WNChatService& self) { owner.chatServiceReceiveMessage(self, line); });
}

void WNChatService::handleJoinReply(const WNChatPacketHeader& header, std::string_view body) {
    sessionId_ = header.reserved12;
    auto reply = nlohmann::json::parse(body, nullptr, false);
    if (!reply.is_object()) {
        // An empty or broken reply says nothing about the join: not joined.
        auto error = net::Error::make(kServiceErrorDomain, kBadJoinReply, "The join reply could not be read.");
        deliver(
            [error](WNChatServiceDelegate& owner, WNChatService& self) { owner.chatServiceConnectError(self, error); });
        return;
    }
    long code = std::atol(WNChatFields::text(reply, "code").c_str());
    if (code != 0) {
        net::Error error{WNChatFields::text(reply, "msg"), -1, {}};
        deliver(
            [error](WNChatServiceDelegate& owner, WNChatService& self) { owner.chatServiceConnectError(self, error); });
        return;
    }
    vtkey_ = WNChatFields::text(reply, "vtkey");
    startHealthTimer();
    deliver([](WNChatServiceDelegate& owner, WNChatService& self) { owner.chatServiceConnectSuccess(self); });
}

void WNChatService::socketWillDisconnectWithError(net::AsyncSocket&, const std::optional<net::Error>& error) {
    willDisconnectError_ = closingError_ ? closingError_ : error;
}

void WNChatService::socketDidDisconnect(net::AsyncSocket&, const std::optional<net::Error>& error) {
    std::optional<net::Error> cause = willDisconnectError_ ? willDisconnectError_ : error;
    deliver(
        [cause](WNChatServiceDelegate& owner, WNChatService& self) { owner.chatServiceLostConnection(self, cause); });
    disconnect();
    scheduleReconnect();
}

// A server restart or a dropped network must not leave the room silent
// until the page is opened again; the pauses grow so a server that stays
// down is not hammered.
void WNChatService::scheduleReconnect() {
    if (chatRoomId_.empty() || serverHost_.empty() || reconnectTries_ >= kMaxReconnectTries) return;
    double delay = std::min(kMaxReconnectDelay, kFirstReconnectDelay * std::pow(2.0, reconnectTries_));
    ++reconnectTries_;
    std::weak_ptr<WNChatService> weak = weak_from_this();
    reconnectTimer_ = foundation::RunLoop::main().after(delay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->reconnectTimer_ = 0;
        if (auto owner = self->delegate.lock()) owner->chatServiceLoading(*self);
        self->reconnect();
    });
    deliver(
        [delay](WNChatServiceDelegate& owner, WNChatService& self) { owner.chatServiceWillReconnect(self, delay); });
}

void WNChatService::startHealthTimer() {
    cancelHealthTimer();
    std::weak_ptr<WNChatService> weak = weak_from_this();
    healthTimer_ = foundation::RunLoop::main().after(kHealthyAfter, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->healthTimer_ = 0;
        self->reconnectTries_ = 0;
    });
}

void WNChatService::cancelHealthTimer() {
    if (healthTimer_) foundation::RunLoop::main().cancel(healthTimer_);
    healthTimer_ = 0;
}

void WNChatService::cancelReconnect() {
    if (reconnectTimer_) foundation::RunLoop::main().cancel(reconnectTimer_);
    reconnectTimer_ = 0;
}

void WNChatService::deliver(std::function<void(WNChatServiceDelegate&, WNChatService&)> event) {
    std::weak_ptr<WNChatService> weak = weak_from_this();
    foundation::dispatchMain([weak, event = std::move(event)] {
        auto self = weak.lock();
        if (!self) return;
        if (auto owner = self->delegate.lock()) event(*owner, *self);
    });
}

// ---- lines sent over HTTP

std::shared_ptr<WNChatMessage> WNChatService::sendMessage(const std::string& text) {
    if (NSStringHTTPExtensions::isBlankString(chatRoomId_)) return nullptr;
    auto local = WNChatMessage::messageWithContent(text);
    if (lines_.size() >= kMaxQueuedLines) {
        local->setSendState(WNChatMessage::SendState::NotSent);
        return local;
    }
    lines_.push_back({local, text});
    // One request object posts the lines one after another: a second start
    // would cancel the line still on its way.
    if (lines_.size() == 1) postNextLine();
    return local;
}

void WNChatService::postNextLine() {
    if (lines_.empty()) return;
    const auto& user = UserManager::sharedInstance().userInfo();
    auto& request = *messageRequest();
    request.chatRoomId = chatRoomId_;
    request.setRequestParam({{"message", lines_.front().text},
                             {"camp", camp},
                             {"vtkey", vtkey_},
                             {"sso_tk", user ? user->ossToken().value_or("") : std::string()}});
    request.start();
}

void WNChatService::finishLine(bool sent) {
    if (lines_.empty()) return;
    lines_.front().local->setSendState(sent ? WNChatMessage::SendState::Sent : WNChatMessage::SendState::NotSent);
    lines_.pop_front();
    postNextLine();
}

void WNChatService::requestCallbackSuccess(WNRequest& request) {
    auto copy = static_cast<WNChatMessageRequest&>(request).message;
    finishLine(true);
    if (auto owner = delegate.lock()) owner->chatServiceSendMessageSuccess(*this, copy);
}

void WNChatService::requestCallbackFailure(WNRequest& request) {
    // Without a transport error or a refusal text the envelope's own code
    // stands for the failure, so the owner always has one to show.
    net::Error error = request.error                   ? *request.error
                       : !request.errorModel().empty() ? request.errorModel().back()
                                                       : net::Error{"unknown error", 0, {}};
    if (error.domain.empty()) error.domain = "unknown error";
    finishLine(false);
    if (auto owner = delegate.lock()) owner->chatServiceSendMessageError(*this, error);
}
