#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/demo-service/UpgradeHandler.h"

namespace demo {

class RoomSocketSession;

// The support websocket of the chat rooms ("/api/chartroom/websocket?
// session_type=ROOM&session_id=<room>"). Members announce themselves
// (REQTYPE_USERINFOTO), pick a team (REQTYPE_USERCAMPTO) and send likes
// (REQTYPE_LIKESTO); every member of the room then hears the like totals by
// team id (TYPE_ROOMLIKESINFOTO) and, whenever somebody comes or goes, the
// users online (TYPE_ONLINENUMBERTO). Only the public fields of a member
// are ever passed on.
class RoomWebSocketServer : public UpgradeHandler {
public:
    static constexpr const char* kPath = "/api/chartroom/websocket";
    static constexpr size_t kMaxSessions = 128;
    static constexpr size_t kMaxRooms = 64;
    // Likes one packet may add; a client's batch of five seconds stays below.
    static constexpr int64_t kMaxLikesPerPacket = 1000;
    static constexpr size_t kMaxFrameBytes = 64 * 1024;

    bool accepts(const DemoRequest& request) const override;
    void upgrade(boost::beast::tcp_stream stream, Request request, const DemoRequest& parsed) override;

    // Called by the sessions.
    void joined(RoomSocketSession* session);
    void left(RoomSocketSession* session);
    void received(RoomSocketSession& session, const std::string& text);

    size_t sessionCount() const { return sessions_.size(); }

private:
    struct Room {
        std::map<std::string, int64_t> likes;  // by team id
    };
    void broadcastLikes(const std::string& roomId, const nlohmann::json& user);
    void broadcastOnline(const std::string& roomId);
    void sendToRoom(const std::string& roomId, const nlohmann::json& packet);

    std::set<RoomSocketSession*> sessions_;
    std::map<std::string, Room> rooms_;
};

}  // namespace demo
