#include "Classes/Chat/Model/WNChatUsers.h"

#include <string>
#include <unordered_map>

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

// Rows of authors met lately, by account id. A busy room repeats its
// authors, and finding a row in the store costs a query each time, several
// times the rest of a line; a row still in the context, under the same id,
// is the one the store would find. The table is emptied when full.
constexpr size_t kMaxRecentRows = 1024;

std::unordered_map<std::string, std::weak_ptr<UserInfo>>& recentRows() {
    static std::unordered_map<std::string, std::weak_ptr<UserInfo>> rows;
    return rows;
}

std::shared_ptr<UserInfo> recentRow(const std::string& id, const coredata::ManagedObjectContext& context) {
    auto found = recentRows().find(id);
    if (found == recentRows().end()) return nullptr;
    auto row = found->second.lock();
    if (!row || row->managedObjectContext() != &context || row->isDeleted() || row->userId() != id) return nullptr;
    return row;
}

void rememberRow(const std::string& id, const std::shared_ptr<UserInfo>& row) {
    if (id.empty() || !row) return;
    auto& rows = recentRows();
    if (rows.size() >= kMaxRecentRows) rows.clear();
    rows[id] = row;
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
    const std::string id = accountId(record);
    auto fields = publicFields(record, isSignedInAccount(id));
    auto& context = stack.defaultContext();
    if (auto row = recentRow(id, context)) return row->importValuesForKeys(fields) ? row : nullptr;
    auto row = std::dynamic_pointer_cast<UserInfo>(context.importObject(UserInfo::kEntityName, fields));
    rememberRow(id, row);
    return row;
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
