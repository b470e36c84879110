#include "Classes/Chat/Core/WNLikeService.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "Classes/Chat/Model/WNChatFields.h"
#include "Classes/Chat/Model/WNChatUsers.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "NetworkService/Helpers/WNShowableNumber.h"
#include "platform/foundation/Timer.h"
#include "platform/net/UrlCoding.h"
#include "platform/net/WebSocket.h"

namespace {

constexpr const char* kTypeNames[] = {"REQTYPE_USERCAMPTO", "REQTYPE_LIKESTO", "", "REQTYPE_USERSPEAKTO"};

// A count of the room as a whole number, whether the server wrote 12, 12.0
// or "12"; none for anything else, for a negative count and for one beyond
// kMaxCount.
std::optional<int64_t> roomCount(const nlohmann::json& value) {
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        int64_t whole = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
        if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        number = static_cast<double>(whole);
    } else {
        return std::nullopt;
    }
    if (!isShowableNumber(number) || number > static_cast<double>(WNLikeService::kMaxCount)) return std::nullopt;
    return static_cast<int64_t>(number);
}

}  // namespace

WNLikeService::WNLikeService() = default;

WNLikeService::~WNLikeService() {
    stopPing();
    cancelReconnect();
    if (webSocket_) webSocket_->setDelegate(nullptr);
}

bool WNLikeService::isOpen() const { return webSocket_ && webSocket_->readyState() == net::WebSocketReadyState::Open; }

std::string WNLikeService::socketUrl() const {
    const Settings& to = settings_;
    if (!to.url.empty()) return to.url;
    std::string query;
    for (const auto& [name, value] : room_.params)
        query += "&" + net::UrlCoding::percentEscape(name) + "=" + net::UrlCoding::percentEscape(value);
    return "ws://" + to.host + (to.port.empty() ? "" : ":" + to.port) + "/" + to.path + "?" + query;
}

void WNLikeService::reconnect() {
    disconnect();
    std::string address = socketUrl();
    if (!net::WebSocket::isValidUrl(address)) return;
    webSocket_ = std::make_unique<net::WebSocket>(address);
    webSocket_->setDelegate(this);
    webSocket_->open();
}

void WNLikeService::disconnect() {
    stopPing();
    // The owner closes the room: an automatic reconnection due later would
    // open it again behind the owner's back.
    cancelReconnect();
    if (!webSocket_) return;
    webSocket_->setDelegate(nullptr);
    webSocket_->close();
    webSocket_.reset();
}

nlohmann::json WNLikeService::baseParamsWithType(PacketType type) const {
    return {
        {"type", kTypeNames[type]},  {"live_id", room_.liveId},
        {"match_id", room_.matchId}, {"camp_id", campId_ ? nlohmann::json(*campId_) : nlohmann::json("")},
        {"room_id", room_.roomId},   {"user_id", userId_},
    };
}

void WNLikeService::sendCampPacket() { sendJSONPacket(baseParamsWithType(kCamp)); }

void WNLikeService::sendLikePacket(unsigned count) {
    if (!campId_) return;
    auto packet = baseParamsWithType(kLikes);
    packet["number"] = count;
    sendJSONPacket(packet);
}

void WNLikeService::sendMessage(const std::string& text) {
    auto packet = baseParamsWithType(kSpeak);
    packet["text"] = text;
    sendJSONPacket(packet);
}

bool WNLikeService::sendJSONPacket(const nlohmann::json& packet) {
    if (!isOpen()) return false;
    return webSocket_->send(packet.dump(4, ' ', false, nlohmann::json::error_handler_t::replace));
}

void WNLikeService::startPing() {
    stopPing();
    std::weak_ptr<WNLikeService> weak = weak_from_this();
    pingTimer_ = foundation::Timer::scheduled(kPingInterval, true, [weak](foundation::Timer&) {
        auto self = weak.lock();
        if (self && self->webSocket_) self->webSocket_->sendPing();
    });
}

void WNLikeService::stopPing() {
    if (pingTimer_) pingTimer_->invalidate();
    pingTimer_.reset();
}

void WNLikeService::webSocketDidOpen(net::WebSocket&) {
    startPing();
    if (auto owner = delegate_.lock()) owner->likeServiceDidConnected(*this);
}

void WNLikeService::webSocketDidFailWithError(net::WebSocket&, const net::Error&) {
    dropSocket();
    afterConnectionEnded();
}

void WNLikeService::webSocketDidClose(net::WebSocket&, int, const std::string&, bool) {
    dropSocket();
    stopPing();
    afterConnectionEnded();
}

void WNLikeService::dropSocket() {
    if (webSocket_) webSocket_->setDelegate(nullptr);
    webSocket_.reset();
}

void WNLikeService::afterConnectionEnded() {
    if (!WNGlobleVariate::sharedInstance().isNetworkValid()) return;
    if (autoConnectCount_ >= kMaxAutoConnects) {
        WNAlertMethod::sharedAlertManager().postProgressHudWithMessage(kBusyMessage);
        return;
    }
    cancelReconnect();
    // The scheduled call keeps the service until it has run.
    reconnectTimer_ = foundation::RunLoop::main().after(kReconnectDelay, [self = shared_from_this()] {
        self->reconnectTimer_ = 0;
        self->reconnect();
        ++self->autoConnectCount_;
    });
}

void WNLikeService::cancelReconnect() {
    if (reconnectTimer_) foundation::RunLoop::main().cancel(reconnectTimer_);
    reconnectTimer_ = 0;
}

void WNLikeService::webSocketDidReceiveMessage(net::WebSocket&, const std::string& message, bool isText) {
    if (!isText) return;
    handlePacket(nlohmann::json::parse(message, nullptr, false));
}

void WNLikeService::handlePacket(const nlohmann::json& packet) {
    const auto& type = WNChatFields::member(packet, "data_type");
    const auto& data = WNChatFields::member(packet, "data");
    if (!type.is_string() || !data.is_object()) return;
    auto owner = delegate_.lock();
    if (type == "TYPE_ROOMLIKESINFOTO") {
        WNLikeServiceDelegate::CampLikes likes;
        const auto& campLikes = WNChatFields::member(data, "camp_likes");
        // A total that is no count leaves the team's shown total as it is.
        if (campLikes.is_object())
            for (const auto& [team, total] : campLikes.items())
                if (auto count = roomCount(total)) likes[team] = *count;
        auto user = WNChatUsers::importUser(WNChatFields::member(data, "user"));
        if (owner) owner->likeServiceLikesInfoChanged(*this, likes, user);
    } else if (type == "TYPE_ONLINENUMBERTO") {
        auto users = WNChatUsers::importUsers(WNChatFields::member(data, "users"));
        // A number that is no count leaves the last one in force.
        if (auto count = roomCount(WNChatFields::member(data, "online_number"))) onlineNumber_ = *count;
        if (owner) owner->likeServiceOnlineUsersChanged(*this, users, onlineNumber_);
    }
}
