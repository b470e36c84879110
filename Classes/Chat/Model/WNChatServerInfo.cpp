#include "Classes/Chat/Model/WNChatServerInfo.h"

#include <nlohmann/json.hpp>

#include "Classes/Chat/Model/WNChatFields.h"

std::shared_ptr<WNChatServerInfo> WNChatServerInfo::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return nullptr;
    auto info = std::make_shared<WNChatServerInfo>();
    info->server = WNChatFields::text(object, "server");
    info->token = WNChatFields::text(object, "token");
    return info;
}
