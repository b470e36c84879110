#include "Classes/Chat/Model/WNChatPostInfo.h"

#include <nlohmann/json.hpp>

#include "Classes/Chat/Model/WNChatFields.h"

std::shared_ptr<WNChatPostInfo> WNChatPostInfo::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return nullptr;
    auto info = std::make_shared<WNChatPostInfo>();
    info->roomId = WNChatFields::text(object, "roomId");
    info->addtime = WNChatFields::text(object, "addtime");
    info->message = WNChatFields::text(object, "message");
    return info;
}
