#include "apps/demo-service/ChatRooms.h"

#include <random>
#include <stdexcept>

#include "apps/demo-service/DataFiles.h"

namespace demo {

ChatRooms::ChatRooms(const std::filesystem::path& dataDir) {
    fixture_ = nlohmann::json::parse(DataFiles::readWhole(dataDir / "chat" / "chat.json"), nullptr, false);
    if (!fixture_.is_object() || !fixture_.contains("rooms") || !fixture_["rooms"].is_array())
        throw std::runtime_error("chat/chat.json: expected an object with a \"rooms\" array");
    for (const auto& room : fixture_["rooms"])
        tokens_[room.at("roomId").get<std::string>()] = room.at("token").get<std::string>();
    for (const char* list : {"history", "script", "phrases"})
        if (!fixture_[list].is_array()) fixture_[list] = nlohmann::json::array();
}

std::string ChatRooms::token(const std::string& roomId) const {
    auto found = tokens_.find(roomId);
    return found == tokens_.end() ? std::string() : found->second;
}

std::string ChatRooms::join(const std::string& roomId, ChatMember* member) {
    static std::mt19937_64 random{std::random_device{}()};
    std::string vtkey = "vt-" + std::to_string(++issued_) + "-" + std::to_string(random() % 1000000000);
    seats_[member] = Seat{roomId, vtkey};
    return vtkey;
}

void ChatRooms::leave(ChatMember* member) { seats_.erase(member); }

bool ChatRooms::acceptsVtkey(const std::string& roomId, const std::string& vtkey) const {
    for (const auto& [member, seat] : seats_)
        if (seat.roomId == roomId && seat.vtkey == vtkey) return true;
    return false;
}

size_t ChatRooms::memberCount(const std::string& roomId) const {
    size_t count = 0;
    for (const auto& [member, seat] : seats_) count += seat.roomId == roomId;
    return count;
}

void ChatRooms::pushToRoom(const std::string& roomId, const nlohmann::json& message) {
    // A member may leave while it is handed the line.
    std::vector<ChatMember*> members;
    for (const auto& [member, seat] : seats_)
        if (seat.roomId == roomId) members.push_back(member);
    for (ChatMember* member : members)
        if (seats_.count(member)) member->push(message);
}

}  // namespace demo
