#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Chat/Core/WNLikeServiceDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/WebSocketDelegate.h"

namespace foundation {
class Timer;
}
namespace net {
class WebSocket;
}

// The support websocket of one chat room: tells the room who the user is
// and which team the user supports, sends the support taps in batches and a
// copy of every chat line, and hears the like totals and the users online.
// After a failure or a close it reconnects by itself after 3 s, at most
// twice in its life; the third time it shows "聊天室繁忙，请稍后再试".
// Main loop only; make it with std::make_shared.
class WNLikeService : public std::enable_shared_from_this<WNLikeService>, public net::WebSocketDelegate {
public:
    static constexpr double kPingInterval = 60;
    static constexpr double kReconnectDelay = 3;
    static constexpr unsigned kMaxAutoConnects = 2;
    static constexpr const char* kBusyMessage = "聊天室繁忙，请稍后再试";
    // The largest online number or like total taken from the room; no real
    // room comes near it, so a larger one (or a negative one) is a broken
    // value and is not shown.
    static constexpr int64_t kMaxCount = 2147483647;

    enum PacketType { kCamp = 0, kLikes = 1, kSpeak = 3 };

    WNLikeService();
    ~WNLikeService() override;
    WNLikeService(const WNLikeService&) = delete;
    WNLikeService& operator=(const WNLikeService&) = delete;

    // The URL the next reconnect opens: url when set, else built from the
    // parts with every query name and value percent-escaped.
    std::string socketUrl() const;
    void reconnect();
    // Closes without a close report and drops a scheduled reconnection.
    void disconnect();
    void sendCampPacket();
    // Nothing while the user has no side.
    void sendLikePacket(unsigned count);
    void sendMessage(const std::string& text);
    // Sent only while the socket is open; dropped otherwise.
    bool sendJSONPacket(const nlohmann::json& packet);
    nlohmann::json baseParamsWithType(PacketType type) const;

    // Where the socket goes; the next reconnect uses the address current then.
    struct Settings {
        std::string url;  // when set, opened as it is
        std::string host;
        std::string port;
        std::string path;
    };
    const Settings& settings() const { return settings_; }
    void setSettings(Settings settings) { settings_ = std::move(settings); }

    // The room the socket speaks for, given each time a room opens: the
    // query of its URL and the ids every packet carries.
    struct Room {
        std::vector<std::pair<std::string, std::string>> params;  // in order
        std::string roomId;
        std::string liveId;
        std::string matchId;
    };
    const Room& room() const { return room_; }
    void setRoom(Room room) { room_ = std::move(room); }

    // Who the user is and the side the user supports; both change while the
    // room is open and go with every later packet.
    const std::string& userId() const { return userId_; }
    void setUserId(std::string userId) { userId_ = std::move(userId); }
    const std::optional<int64_t>& campId() const { return campId_; }
    void setCampId(std::optional<int64_t> campId) { campId_ = campId; }
    void setDelegate(std::weak_ptr<WNLikeServiceDelegate> delegate) { delegate_ = std::move(delegate); }

    unsigned autoConnectCount() const { return autoConnectCount_; }
    // The last online number the room sent that was a count.
    int64_t onlineNumber() const { return onlineNumber_; }
    bool isOpen() const;
    bool isReconnectScheduled() const { return reconnectTimer_ != 0; }

    // net::WebSocketDelegate
    void webSocketDidOpen(net::WebSocket& socket) override;
    void webSocketDidFailWithError(net::WebSocket& socket, const net::Error& error) override;
    void webSocketDidReceiveMessage(net::WebSocket& socket, const std::string& message, bool isText) override;
    void webSocketDidClose(net::WebSocket& socket, int code, const std::string& reason, bool wasClean) override;

private:
    void startPing();
    void stopPing();
    void dropSocket();
    void afterConnectionEnded();
    void cancelReconnect();
    void handlePacket(const nlohmann::json& packet);

    Settings settings_;
    Room room_;
    std::string userId_;
    std::optional<int64_t> campId_;
    std::weak_ptr<WNLikeServiceDelegate> delegate_;
    std::unique_ptr<net::WebSocket> webSocket_;
    std::shared_ptr<foundation::Timer> pingTimer_;
    unsigned autoConnectCount_ = 0;
    int64_t onlineNumber_ = 0;
    foundation::RunLoop::TimerId reconnectTimer_ = 0;
};
