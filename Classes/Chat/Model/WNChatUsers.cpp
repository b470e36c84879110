#include "Classes/Chat/Model/WNChatUsers.h"

#include <nlohmann/json.hpp>

#include "Classes/Chat/Model/WNChatFields.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"

namespace {

constexpr const char* kIdKeys[] = {"user_id", "uid", "userid"};
constexpr const char* kShownKeys[] = {"nickname", "nickName", "avatar", "icon", "campId", "gender"};

// The record's account id as UserInfo finds rows by it: the first id key present.
std::string accountId(const nlohmann::json& record) {
    for (const char* key : kIdKeys)
        if (record.contains(key)) return WNChatFields::text(record, key);
    return {};
}

bool isSignedInAccount(const std::string& id) {
    auto current = UserManager::sharedInstance().userInfo();
    return current && !id.empty() && current->userId() == id;
}

}  // namespace

nlohmann::json WNChatUsers::publicFields(const nlohmann::json& record, bool signedInAccount) {
    nlohmann::json fields = nlohmann::json::object();
    if (!record.is_object()) return fields;
    for (const char* key : kIdKeys) {
        if (!record.contains(key)) continue;
        fields[key] = record[key];
        break;
    }
    for (const char* key : kShownKeys)
        if (record.contains(key)) fields[key] = record[key];
    if (!signedInAccount && record.contains("role")) fields["role"] = record["role"];
    return fields;
}

std::shared_ptr<UserInfo> WNChatUsers::importUser(const nlohmann::json& record) {
    auto& stack = coredata::Stack::shared();
    if (!record.is_object() || !stack.isSetUp()) return nullptr;
    auto fields = publicFields(record, isSignedInAccount(accountId(record)));
    return std::dynamic_pointer_cast<UserInfo>(stack.defaultContext().importObject(UserInfo::kEntityName, fields));
}

std::vector<std::shared_ptr<UserInfo>> WNChatUsers::importUsers(const nlohmann::json& records) {
    std::vector<std::shared_ptr<UserInfo>> users;
    if (!records.is_array()) return users;
    for (const auto& record : records) {
        if (users.size() >= kMaxUsers) break;
        if (auto user = importUser(record)) users.push_back(user);
    }
    return users;
}
