#include "Classes/Chat/Model/WNChatRoomInfo.h"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace {

// A number or a text as text; anything else as "".
std::string textOf(const nlohmann::json& object, const char* key) {
    auto value = object.find(key);
    if (value == object.end()) return {};
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number()) return value->dump();
    return {};
}

// Leading digits, as the service's seconds are read; 0 for none.
long long seconds(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

std::shared_ptr<WNChatRoomInfo> WNChatRoomInfo::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return nullptr;
    auto info = std::make_shared<WNChatRoomInfo>();
    info->startTime = textOf(object, "startTime");
    info->roomId = textOf(object, "roomId");
    info->islive = textOf(object, "islive");
    info->endTime = textOf(object, "endTime");
    return info;
}

bool WNChatRoomInfo::isValidChatRoom(foundation::Date now) const {
    auto current = static_cast<long long>(std::floor(now.secondsSince1970));
    return seconds(startTime) < current && current < seconds(endTime);
}
