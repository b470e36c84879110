#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/demo-service/UpgradeHandler.h"

namespace demo {

class ChatRooms;
class RoomSocketSession;

// The support websocket of the chat rooms ("/api/chartroom/websocket?
// session_type=ROOM&session_id=<room>"), open for the fixture's chat rooms
// only. Members announce themselves (REQTYPE_USERINFOTO), pick a team
// (REQTYPE_USERCAMPTO) and send likes (REQTYPE_LIKESTO); every member of the
// room then hears the like totals by team id (TYPE_ROOMLIKESINFOTO) and,
// shortly after somebody comes, goes or changes, the users online
// (TYPE_ONLINENUMBERTO): changes close together go out as one list. Only
// the public fields of a member are ever passed on, and only short ones. A
// room's totals go when its last member leaves.
class RoomWebSocketServer : public UpgradeHandler {
public:
    static constexpr const char* kPath = "/api/chartroom/websocket";
    static constexpr size_t kMaxSessions = 128;
    // Likes one packet may add; a client's batch of five seconds stays below.
    static constexpr uint64_t kMaxLikesPerPacket = 1000;
    static constexpr size_t kMaxFrameBytes = 64 * 1024;
    // The longest text of a public field (a nickname, an avatar's address)
    // that is passed on; a longer one is left out.
    static constexpr size_t kMaxUserFieldBytes = 256;
    // How long changes to who is online are gathered into one list.
    static constexpr std::chrono::milliseconds kOnlineGathering{200};

    explicit RoomWebSocketServer(const ChatRooms& chatRooms) : chatRooms_(chatRooms) {}

    bool accepts(const DemoRequest& request) const override;
    void upgrade(boost::beast::tcp_stream stream, Request request, const DemoRequest& parsed) override;

    // Called by the sessions.
    void joined(RoomSocketSession* session);
    void left(RoomSocketSession* session);
    void received(RoomSocketSession& session, const std::string& text);

    size_t sessionCount() const { return sessions_.size(); }

private:
    struct Room {
        explicit Room(const boost::asio::any_io_executor& executor) : onlineDue(executor) {}
        size_t members = 0;
        std::map<std::string, int64_t> likes;  // by team id
        boost::asio::steady_timer onlineDue;
        bool onlineScheduled = false;
    };
    static std::optional<int64_t> likesIn(const nlohmann::json& packet);
    void addLikes(RoomSocketSession& session, const nlohmann::json& packet, int64_t number);
    void onlineChanged(const std::string& roomId);
    void broadcastLikes(const std::string& roomId, const nlohmann::json& user);
    void broadcastOnline(const std::string& roomId);
    void sendToRoom(const std::string& roomId, const nlohmann::json& packet);

    const ChatRooms& chatRooms_;
    std::set<RoomSocketSession*> sessions_;
    // The rooms that have members now.
    std::map<std::string, Room> rooms_;
};

}  // namespace demo
