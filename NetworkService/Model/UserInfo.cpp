#include "NetworkService/Model/UserInfo.h"

#include "platform/coredata/Model.h"

void UserInfo::describe(coredata::Model& model) {
    using coredata::AttributeType;
    auto& entity = model.addEntity(kEntityName);
    for (const char* name : {"archiveURL", "campId", "email", "gender", "isIdentify", "mobile", "nickName",
                             "ossToken", "role", "status", "tvToken", "userName", "thirdToken", "thirdUid"})
        entity.addAttribute(name, AttributeType::String);
    entity.addAttribute("avatar", AttributeType::String).mappedTo({"icon", "avatar"});
    entity.addAttribute("campType", AttributeType::Integer);
    entity.addAttribute("userId", AttributeType::String).mappedTo({"user_id", "uid", "userid", "userId"});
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
