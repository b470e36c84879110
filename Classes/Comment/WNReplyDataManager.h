#pragma once
#include <functional>
#include <string>

// The application's session with the hosted comment service: it registers
// the application at start-up, signs the current user in by single sign-on
// or signs the service out, and remembers whether a sign-in succeeded.
// Main thread only; the client answers on the main loop.
class WNReplyDataManager {
public:
    static constexpr const char* kLaunchTimeKey = "LaunchTime";
    // What replaces each emoji of the nickname the service gets.
    static constexpr const char* kEmojiStandIn = "□";

    static WNReplyDataManager& instance();

    // Writes now as "yyyy-MM-dd HH:mm:ss.sss" (GMT+08:00) under "LaunchTime".
    static void setLaunchTime();
    // Registers the application with the service, then signs the current
    // user in when the account allows it, or signs the service out.
    static void soravinStart();

    // Signs the user in. Nothing happens, and success is not called, when
    // the id or the name is empty; otherwise success hears whether the
    // service took the user (the flag is set only then).
    void loginSSOWithUserID(const std::string& userId, const std::string& userName, const std::string& imgUrl,
                            const std::string& profileUrl, std::function<void(bool)> success);
    void logout();

    bool isLoginSSO() const { return isLoginSSO_; }
    void resetForTesting() { isLoginSSO_ = false; }

private:
    WNReplyDataManager() = default;
    bool isLoginSSO_ = false;
};
