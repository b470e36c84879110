#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class UserInfo;

// The current user of the process, found at start through the user-defaults
// key "current.user.key"; and the recorded notification permission. Main
// thread only.
class UserManager {
public:
    static constexpr const char* kCurrentUserKey = "current.user.key";
    static constexpr const char* kPushSwitchKey = "isPushSwitchOpened";
    // The label of saveUserInfo's failure in the log.
    static constexpr const char* kSaveFailureText = "保存用户信息";
    // Posted after a successful login.
    static constexpr const char* kUserNotificationLogin = "UserNotificationLogin";
    // Runs on the main loop once the store holds no trace of the cleared
    // tokens (false when the store could not be written).
    using ErasedCompletion = std::function<void(bool erased)>;

    static UserManager& sharedInstance();
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    const std::shared_ptr<UserInfo>& userInfo() const { return userInfo_; }
    // Replaces the in-memory reference only.
    void setUserInfo(std::shared_ptr<UserInfo> user) { userInfo_ = std::move(user); }
    // Whether a current user exists and is signed in.
    bool isSignedIn() const;
    // The current user's id while signed in; none otherwise.
    std::optional<std::string> signedInUserId() const;

    // Imports a login reply's user record (found by its id or created),
    // makes it the current user and saves. False, with nothing changed,
    // when the record is refused (not an object, no text id).
    bool updateUserInfo(const nlohmann::json& record);
    // Applies a record's values to the current user (no save); false when
    // there is none or the record was refused.
    bool importToCurrentUser(const nlohmann::json& record);
    // Keeps the current user's id in the user defaults (removed without a
    // current user) and saves the store asynchronously. A failed save is
    // logged and leaves the user in memory as it is, so a sign-in holds for
    // this run; saved (optional) hears the outcome on the main loop.
    void saveUserInfo(std::function<void(bool saved)> saved = {});
    // Signs out: the current row's tokens are cleared and written away at
    // once (journal included), the row stays signed out, the reference and
    // the stored id go.
    void clearUserInfo(ErasedCompletion erased = {});
    // Deletes every stored user but the current one and saves asynchronously.
    void clearOtherUserInfo();

    bool isPushSwitchOpened() const;
    void setIsPushSwitchOpened(bool opened);

    // Loads the stored user again (tests that change the store).
    void reloadForTesting();

private:
    UserManager();
    void loadStoredUser();
    std::shared_ptr<UserInfo> userInfo_;
};
