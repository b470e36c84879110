#pragma once
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Date.h"

// A chat room's description in a history answer: its id and its opening
// window in whole seconds since 1970, kept as the service's texts.
class WNChatRoomInfo {
public:
    // Every field the object holds as text; anything else is left empty.
    static std::shared_ptr<WNChatRoomInfo> fromJSON(const nlohmann::json& object);

    // Open strictly between the start and the end second.
    bool isValidChatRoom(foundation::Date now = foundation::Date::now()) const;

    std::string startTime;
    std::string roomId;
    std::string islive;
    std::string endTime;
};
