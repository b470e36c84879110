#pragma once
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

class WNChatRoomInfo;

// The answer of a chat history request: for now the room's description and
// the answer's status; the server address and the past messages come with
// the chat room itself.
class WNChatHistory {
public:
    // From the answer's "result" object; null for anything else.
    static std::shared_ptr<WNChatHistory> fromJSON(const nlohmann::json& result);

    std::shared_ptr<WNChatRoomInfo> roomInfo;
    // The answer's "status" as text; "1" when it has none.
    std::string status = "1";
};
