#include "NetworkService/Model/UserManager.h"

#include "NetworkService/Model/UserInfo.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Predicate.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/UserDefaults.h"

UserManager& UserManager::sharedInstance() {
    static UserManager manager;
    return manager;
}

UserManager::UserManager() { loadStoredUser(); }

void UserManager::loadStoredUser() {
    userInfo_.reset();
    std::string userId = foundation::UserDefaults::standard().stringForKey(kCurrentUserKey);
    auto& stack = coredata::Stack::shared();
    if (userId.empty() || !stack.isSetUp()) return;
    auto row = stack.defaultContext().findFirstByAttribute(UserInfo::kEntityName, "userId", coredata::Value(userId));
    userInfo_ = std::dynamic_pointer_cast<UserInfo>(row);
}

std::optional<std::string> UserManager::signedInUserId() const {
    if (!userInfo_ || !userInfo_->loginState()) return std::nullopt;
    return userInfo_->userId();
}

bool UserManager::isPushSwitchOpened() const { return foundation::UserDefaults::standard().boolForKey(kPushSwitchKey); }

void UserManager::setIsPushSwitchOpened(bool opened) {
    foundation::UserDefaults::standard().setBool(opened, kPushSwitchKey);
}

void UserManager::clearOtherUserInfo() {
    auto& stack = coredata::Stack::shared();
    if (!stack.isSetUp()) return;
    auto& context = stack.defaultContext();
    auto current = userInfo_ ? userInfo_->userId() : std::nullopt;
    for (auto& row : context.findAll(UserInfo::kEntityName)) {
        auto user = std::dynamic_pointer_cast<UserInfo>(row);
        if (!user || !current || user->userId() != current) context.deleteObject(row);
    }
    context.saveToPersistentStore();
}

void UserManager::reloadForTesting() { loadStoredUser(); }
