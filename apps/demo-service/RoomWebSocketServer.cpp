#include "apps/demo-service/RoomWebSocketServer.h"

#include <cmath>

#include "apps/demo-service/RoomSocketSession.h"

namespace demo {

namespace {

// What other members may see of a member.
nlohmann::json publicUser(const nlohmann::json& packet) {
    nlohmann::json user = nlohmann::json::object();
    if (!packet.is_object()) return user;
    if (packet.contains("userId")) user["uid"] = packet["userId"];
    for (const char* key : {"nickName", "avatar", "gender"})
        if (packet.contains(key)) user[key] = packet[key];
    return user;
}

// The team a packet names, as the text of its id; "" for none.
std::string teamOf(const nlohmann::json& packet) {
    auto camp = packet.find("camp_id");
    if (camp == packet.end()) return {};
    if (camp->is_number_integer()) return std::to_string(camp->get<int64_t>());
    if (camp->is_string()) return camp->get<std::string>();
    return {};
}

}  // namespace

bool RoomWebSocketServer::accepts(const DemoRequest& request) const { return request.path == kPath; }

void RoomWebSocketServer::upgrade(boost::beast::tcp_stream stream, Request request, const DemoRequest& parsed) {
    std::string roomId = parsed.queryValue("session_id").value_or("");
    bool knownRoom = rooms_.count(roomId) || rooms_.size() < kMaxRooms;
    if (roomId.empty() || parsed.queryValue("session_type") != "ROOM" || !knownRoom || sessions_.size() >= kMaxSessions)
        return;  // the stream closes as it goes
    rooms_[roomId];
    std::make_shared<RoomSocketSession>(std::move(stream), *this, roomId)->start(std::move(request));
}

void RoomWebSocketServer::joined(RoomSocketSession* session) {
    sessions_.insert(session);
    broadcastOnline(session->roomId());
    broadcastLikes(session->roomId(), nlohmann::json::object());
}

void RoomWebSocketServer::left(RoomSocketSession* session) {
    if (!sessions_.erase(session)) return;
    broadcastOnline(session->roomId());
}

void RoomWebSocketServer::received(RoomSocketSession& session, const std::string& text) {
    auto packet = nlohmann::json::parse(text, nullptr, false);
    if (!packet.is_object() || !packet.contains("type") || !packet["type"].is_string()) return;
    std::string type = packet["type"].get<std::string>();
    if (type == "REQTYPE_USERINFOTO") {
        session.user = publicUser(packet);
        broadcastOnline(session.roomId());
    } else if (type == "REQTYPE_USERCAMPTO" || type == "REQTYPE_LIKESTO") {
        std::string team = teamOf(packet);
        if (team.empty()) return;
        auto& likes = rooms_[session.roomId()].likes;
        // Only the room's two sides keep totals: a table a client cannot grow.
        if (!likes.count(team) && likes.size() >= 2) return;
        int64_t number = 0;
        if (type == "REQTYPE_LIKESTO" && packet.contains("number") && packet["number"].is_number_unsigned())
            number = std::min<int64_t>(packet["number"].get<int64_t>(), kMaxLikesPerPacket);
        likes[team] += number;
        broadcastLikes(session.roomId(), session.user);
    }
}

void RoomWebSocketServer::broadcastLikes(const std::string& roomId, const nlohmann::json& user) {
    nlohmann::json totals = nlohmann::json::object();
    for (const auto& [team, total] : rooms_[roomId].likes) totals[team] = total;
    sendToRoom(roomId, {{"data_type", "TYPE_ROOMLIKESINFOTO"}, {"data", {{"camp_likes", totals}, {"user", user}}}});
}

void RoomWebSocketServer::broadcastOnline(const std::string& roomId) {
    nlohmann::json users = nlohmann::json::array();
    int64_t online = 0;
    for (auto* session : sessions_) {
        if (session->roomId() != roomId) continue;
        ++online;
        if (!session->user.empty()) users.push_back(session->user);
    }
    sendToRoom(roomId, {{"data_type", "TYPE_ONLINENUMBERTO"}, {"data", {{"online_number", online}, {"users", users}}}});
}

void RoomWebSocketServer::sendToRoom(const std::string& roomId, const nlohmann::json& packet) {
    std::string text = packet.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::vector<RoomSocketSession*> members;
    for (auto* session : sessions_)
        if (session->roomId() == roomId) members.push_back(session);
    for (auto* session : members)
        if (sessions_.count(session)) session->send(text);
}

}  // namespace demo
