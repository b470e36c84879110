#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

// A member of a chat room on the chat TCP server: gets the lines pushed to
// the room.
class ChatMember {
public:
    virtual ~ChatMember() = default;
    virtual void push(const nlohmann::json& message) = 0;
};

// The chat rooms of the fixture matches (chat/chat.json): their tokens,
// history, scripted lines and quick phrases, and who is in each room now.
// Lines posted over HTTP reach every member of the room. Tables grow only
// with members, which the listeners cap.
class ChatRooms {
public:
    explicit ChatRooms(const std::filesystem::path& dataDir);

    bool hasRoom(const std::string& roomId) const { return tokens_.count(roomId) != 0; }
    // Empty for an unknown room.
    std::string token(const std::string& roomId) const;
    const nlohmann::json& history() const { return fixture_["history"]; }
    const nlohmann::json& post() const { return fixture_["post"]; }
    const nlohmann::json& script() const { return fixture_["script"]; }
    const nlohmann::json& phrases() const { return fixture_["phrases"]; }

    // A member that joined gets a credential for posting lines.
    std::string join(const std::string& roomId, ChatMember* member);
    void leave(ChatMember* member);
    bool acceptsVtkey(const std::string& roomId, const std::string& vtkey) const;
    size_t memberCount(const std::string& roomId) const;
    void pushToRoom(const std::string& roomId, const nlohmann::json& message);

private:
    struct Seat {
        std::string roomId;
        std::string vtkey;
    };
    nlohmann::json fixture_;
    std::map<std::string, std::string> tokens_;
    std::map<ChatMember*, Seat> seats_;
    uint64_t issued_ = 0;
};

}  // namespace demo
