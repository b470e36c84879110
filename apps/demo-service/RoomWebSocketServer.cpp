#include "apps/demo-service/RoomWebSocketServer.h"

#include "apps/demo-service/ChatRooms.h"
#include "apps/demo-service/RoomSocketSession.h"

namespace demo {

namespace {

// A field passes on as a number, a flag or a short text.
bool passable(const nlohmann::json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>().size() <= RoomWebSocketServer::kMaxUserFieldBytes;
    return value.is_number() || value.is_boolean();
}

// What other members may see of a member.
nlohmann::json publicUser(const nlohmann::json& packet) {
    nlohmann::json user = nlohmann::json::object();
    const std::pair<const char*, const char*> fields[] = {
        {"userId", "uid"}, {"nickName", "nickName"}, {"avatar", "avatar"}, {"gender", "gender"}};
    for (const auto& [from, to] : fields) {
        auto value = packet.find(from);
        if (value != packet.end() && passable(*value)) user[to] = *value;
    }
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
    if (parsed.queryValue("session_type") != "ROOM" || !chatRooms_.hasRoom(roomId) || sessions_.size() >= kMaxSessions)
        return;  // the stream closes as it goes
    std::make_shared<RoomSocketSession>(std::move(stream), *this, roomId)->start(std::move(request));
}

void RoomWebSocketServer::joined(RoomSocketSession* session) {
    sessions_.insert(session);
    ++rooms_.try_emplace(session->roomId(), session->executor()).first->second.members;
    onlineChanged(session->roomId());
    broadcastLikes(session->roomId(), nlohmann::json::object());
}

void RoomWebSocketServer::left(RoomSocketSession* session) {
    if (!sessions_.erase(session)) return;
    auto room = rooms_.find(session->roomId());
    if (--room->second.members == 0)
        rooms_.erase(room);
    else
        onlineChanged(session->roomId());
}

void RoomWebSocketServer::received(RoomSocketSession& session, const std::string& text) {
    auto packet = nlohmann::json::parse(text, nullptr, false);
    if (!packet.is_object() || !packet.contains("type") || !packet["type"].is_string()) return;
    std::string type = packet["type"].get<std::string>();
    if (type == "REQTYPE_USERINFOTO") {
        session.user = publicUser(packet);
        onlineChanged(session.roomId());
    } else if (type == "REQTYPE_USERCAMPTO") {
        addLikes(session, packet, 0);
    } else if (type == "REQTYPE_LIKESTO") {
        if (auto number = likesIn(packet)) addLikes(session, packet, *number);
    }
}

// The likes a packet adds, none when its number is out of range.
std::optional<int64_t> RoomWebSocketServer::likesIn(const nlohmann::json& packet) {
    auto number = packet.find("number");
    if (number == packet.end() || !number->is_number_unsigned()) return std::nullopt;
    uint64_t likes = number->get<uint64_t>();
    if (likes > kMaxLikesPerPacket) return std::nullopt;
    return static_cast<int64_t>(likes);
}

void RoomWebSocketServer::addLikes(RoomSocketSession& session, const nlohmann::json& packet, int64_t number) {
    std::string team = teamOf(packet);
    if (team.empty()) return;
    auto& likes = rooms_.at(session.roomId()).likes;
    // Only the room's two sides keep totals: a table a client cannot grow.
    if (!likes.count(team) && likes.size() >= 2) return;
    likes[team] += number;
    broadcastLikes(session.roomId(), session.user);
}

// A flood of changes costs one list per gathering time, not one per change.
void RoomWebSocketServer::onlineChanged(const std::string& roomId) {
    Room& room = rooms_.at(roomId);
    if (room.onlineScheduled) return;
    room.onlineScheduled = true;
    room.onlineDue.expires_after(kOnlineGathering);
    room.onlineDue.async_wait([this, roomId](const boost::system::error_code& error) {
        auto room = rooms_.find(roomId);
        if (error || room == rooms_.end()) return;
        room->second.onlineScheduled = false;
        broadcastOnline(roomId);
    });
}

void RoomWebSocketServer::broadcastLikes(const std::string& roomId, const nlohmann::json& user) {
    nlohmann::json totals = nlohmann::json::object();
    for (const auto& [team, total] : rooms_.at(roomId).likes) totals[team] = total;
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
    auto frame =
        std::make_shared<const std::string>(packet.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    std::vector<RoomSocketSession*> members;
    for (auto* session : sessions_)
        if (session->roomId() == roomId) members.push_back(session);
    // A member dropped on the way leaves the others their frame.
    for (auto* session : members)
        if (sessions_.count(session)) session->send(frame);
}

}  // namespace demo
