#pragma once
#include <memory>
#include <optional>
#include <string>

class UserInfo;

// The current user of the process, found at start through the user-defaults
// key "current.user.key"; and the recorded notification permission.
class UserManager {
public:
    static constexpr const char* kCurrentUserKey = "current.user.key";
    static constexpr const char* kPushSwitchKey = "isPushSwitchOpened";
    // Posted after a successful login.
    static constexpr const char* kUserNotificationLogin = "UserNotificationLogin";

    static UserManager& sharedInstance();

    const std::shared_ptr<UserInfo>& userInfo() const { return userInfo_; }
    // Replaces the in-memory reference only.
    void setUserInfo(std::shared_ptr<UserInfo> user) { userInfo_ = std::move(user); }
    // The current user's id while signed in; none otherwise.
    std::optional<std::string> signedInUserId() const;
    bool isPushSwitchOpened() const;
    void setIsPushSwitchOpened(bool opened);
    // Deletes every stored user but the current one and saves asynchronously.
    void clearOtherUserInfo();

    // Loads the stored user again (tests that change the store).
    void reloadForTesting();

private:
    UserManager();
    void loadStoredUser();
    std::shared_ptr<UserInfo> userInfo_;
};
