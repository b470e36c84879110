#include "Classes/Chat/Model/WNChatHistory.h"

#include <nlohmann/json.hpp>

#include "Classes/Chat/Model/WNChatRoomInfo.h"

std::shared_ptr<WNChatHistory> WNChatHistory::fromJSON(const nlohmann::json& result) {
    if (!result.is_object()) return nullptr;
    auto history = std::make_shared<WNChatHistory>();
    if (auto room = result.find("roomInfo"); room != result.end()) history->roomInfo = WNChatRoomInfo::fromJSON(*room);
    return history;
}
