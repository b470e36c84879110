#include "NetworkService/Model/UserInfo.h"

#include <nlohmann/json.hpp>

#include "platform/coredata/Model.h"

namespace {

// The keys that name a record's user, in the order they are asked.
constexpr const char* kIdKeys[] = {"user_id", "uid", "userid"};

}  // namespace

void UserInfo::describe(coredata::Model& model) {
    using coredata::AttributeType;
    auto& entity = model.addEntity(kEntityName);
    for (const char* name : {"archiveURL", "campId", "email", "gender", "isIdentify", "mobile", "ossToken", "role",
                             "status", "tvToken", "userName", "thirdToken", "thirdUid"})
        entity.addAttribute(name, AttributeType::String);
    entity.addAttribute("avatar", AttributeType::String).mappedTo({"icon", "avatar"});
    entity.addAttribute("nickName", AttributeType::String).mappedTo({"nickname", "nickName"});
    entity.addAttribute("campType", AttributeType::Integer);
    entity.addAttribute("userId", AttributeType::String).mappedTo({kIdKeys[0], kIdKeys[1], kIdKeys[2]});
    for (const char* name : {"loginState", "thirdLogin", "sinaWeiboShared"})
        entity.addAttribute(name, AttributeType::Boolean);
    entity.addAttribute("shareType", AttributeType::Integer);
    entity.setPrimaryAttribute("userId");
    entity.setClass<UserInfo>();
}

std::optional<std::string> UserInfo::text(const std::string& key) const {
    if (isNil(key)) return std::nullopt;
    return stringValue(key);
}

bool UserInfo::hasText(const std::string& key) const {
    auto value = text(key);
    return value && !value->empty();
}

bool UserInfo::shouldImport(const nlohmann::json& record) {
    if (!record.is_object()) return false;
    for (const char* key : kIdKeys) {
        auto id = record.find(key);
        // The first id key present decides; a number there blocks the record.
        if (id != record.end()) return id->is_string() && !id->get<std::string>().empty();
    }
    return hasText("userId");
}

bool UserInfo::importValuesForKeys(const nlohmann::json& record) {
    if (!record.is_object()) return false;
    nlohmann::json values = record;
    if (hasText("avatar")) values.erase("icon");
    // A chat record ("uid") carries the name the user had then; an account
    // record ("user_id") carries the current one.
    if (hasText("nickName") && values.contains("uid")) values.erase("nickname");
    return ManagedObject::importValuesForKeys(values);
}
