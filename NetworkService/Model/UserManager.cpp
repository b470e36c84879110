#include "NetworkService/Model/UserManager.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/WNCollectState.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace {

coredata::ManagedObjectContext* defaultContext() {
    auto& stack = coredata::Stack::shared();
    return stack.isSetUp() ? &stack.defaultContext() : nullptr;
}

}  // namespace

UserManager& UserManager::sharedInstance() {
    static UserManager manager;
    return manager;
}

UserManager::UserManager() { loadStoredUser(); }

void UserManager::loadStoredUser() {
    userInfo_.reset();
    std::string userId = foundation::UserDefaults::standard().stringForKey(kCurrentUserKey);
    auto* context = defaultContext();
    if (userId.empty() || !context) return;
    auto row = context->findFirstByAttribute(UserInfo::kEntityName, "userId", coredata::Value(userId));
    userInfo_ = std::dynamic_pointer_cast<UserInfo>(row);
}

bool UserManager::isSignedIn() const { return userInfo_ && userInfo_->loginState(); }

std::optional<std::string> UserManager::signedInUserId() const {
    if (!isSignedIn()) return std::nullopt;
    return userInfo_->userId();
}

bool UserManager::updateUserInfo(const nlohmann::json& record) {
    auto* context = defaultContext();
    if (!context) return false;
    auto row = std::dynamic_pointer_cast<UserInfo>(context->importObject(UserInfo::kEntityName, record));
    if (!row) return false;
    userInfo_ = row;
    saveUserInfo();
    return true;
}

bool UserManager::importToCurrentUser(const nlohmann::json& record) {
    return userInfo_ && userInfo_->importValuesForKeys(record);
}

void UserManager::saveUserInfo(std::function<void(bool saved)> saved) {
    auto& defaults = foundation::UserDefaults::standard();
    auto id = userInfo_ ? userInfo_->userId() : std::nullopt;
    if (id)
        defaults.setString(*id, kCurrentUserKey);
    else
        defaults.removeObjectForKey(kCurrentUserKey);
    auto* context = defaultContext();
    if (!context) {
        if (saved) foundation::dispatchMain([saved] { saved(false); });
        return;
    }
    context->saveToPersistentStore([saved = std::move(saved)](bool, const std::optional<coredata::StoreError>& error) {
        if (error) WNCollectState::logStoreError(kSaveFailureText, *error);
        if (saved) saved(!error);
    });
}

void UserManager::clearUserInfo(ErasedCompletion erased) {
    auto* context = defaultContext();
    if (userInfo_) {
        for (const char* token : UserInfo::kTokenAttributes) userInfo_->setValue(token, coredata::Value());
        userInfo_->setValue("loginState", false);
    }
    userInfo_.reset();
    foundation::UserDefaults::standard().removeObjectForKey(kCurrentUserKey);
    if (!context) {
        if (erased) foundation::dispatchMain([erased] { erased(true); });
        return;
    }
    // A signed-out account's tokens must not wait for a clean termination:
    // the row is written now and the journal that held the old page is
    // folded in and emptied.
    auto saved = std::make_shared<bool>(true);
    context->saveToPersistentStore([saved](bool, const std::optional<coredata::StoreError>& error) {
        if (error) *saved = false;
    });
    context->truncateJournal([saved, erased](bool truncated) {
        if (erased) erased(*saved && truncated);
    });
}

void UserManager::clearOtherUserInfo() {
    auto* context = defaultContext();
    if (!context) return;
    auto current = userInfo_ ? userInfo_->userId() : std::nullopt;
    for (auto& row : context->findAll(UserInfo::kEntityName)) {
        auto user = std::dynamic_pointer_cast<UserInfo>(row);
        if (!user || !current || user->userId() != current) context->deleteObject(row);
    }
    context->saveToPersistentStore();
    context->truncateJournal();
}

bool UserManager::isPushSwitchOpened() const { return foundation::UserDefaults::standard().boolForKey(kPushSwitchKey); }

void UserManager::setIsPushSwitchOpened(bool opened) {
    foundation::UserDefaults::standard().setBool(opened, kPushSwitchKey);
}

void UserManager::reloadForTesting() { loadStoredUser(); }
