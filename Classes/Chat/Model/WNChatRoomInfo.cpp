#include "Classes/Chat/Model/WNChatRoomInfo.h"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "Classes/Chat/Model/WNChatFields.h"

namespace {

// Leading digits, as the service's seconds are read; 0 for none.
long long seconds(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

std::shared_ptr<WNChatRoomInfo> WNChatRoomInfo::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return nullptr;
    auto info = std::make_shared<WNChatRoomInfo>();
    info->startTime = WNChatFields::text(object, "startTime");
    info->roomId = WNChatFields::text(object, "roomId");
    info->islive = WNChatFields::text(object, "islive");
    info->endTime = WNChatFields::text(object, "endTime");
    return info;
}

bool WNChatRoomInfo::isValidChatRoom(foundation::Date now) const {
    auto current = static_cast<long long>(std::floor(now.secondsSince1970));
    return seconds(startTime) < current && current < seconds(endTime);
}
