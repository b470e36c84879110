#include "Classes/Chat/Model/WNChatHistory.h"

#include <nlohmann/json.hpp>

#include "Classes/Chat/Model/WNChatFields.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/Model/WNChatPostInfo.h"
#include "Classes/Chat/Model/WNChatRoomInfo.h"
#include "Classes/Chat/Model/WNChatServerInfo.h"

std::shared_ptr<WNChatHistory> WNChatHistory::fromJSON(const nlohmann::json& result) {
    if (!result.is_object()) return nullptr;
    auto history = std::make_shared<WNChatHistory>();
    history->server = WNChatServerInfo::fromJSON(WNChatFields::member(result, "server"));
    history->roomInfo = WNChatRoomInfo::fromJSON(WNChatFields::member(result, "roomInfo"));
    history->post = WNChatPostInfo::fromJSON(WNChatFields::member(result, "post"));
    const auto& list = WNChatFields::member(result, "list");
    if (list.is_array())
        for (const auto& entry : list)
            if (auto line = WNChatMessage::fromJSON(entry)) history->list.push_back(line);
    return history;
}
