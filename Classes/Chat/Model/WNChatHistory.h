#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class WNChatMessage;
class WNChatPostInfo;
class WNChatRoomInfo;
class WNChatServerInfo;

// The answer of a chat history request: where the room's chat server is,
// the room's description and notice, and its recent lines in the order the
// server sent them.
class WNChatHistory {
public:
    // From the answer's "result" object; null for anything else.
    static std::shared_ptr<WNChatHistory> fromJSON(const nlohmann::json& result);

    std::shared_ptr<WNChatServerInfo> server;
    std::shared_ptr<WNChatRoomInfo> roomInfo;
    std::shared_ptr<WNChatPostInfo> post;
    std::vector<std::shared_ptr<WNChatMessage>> list;
    // The answer's "status" as text; "1" when it has none.
    std::string status = "1";
};
