#pragma once
#include <functional>
#include <mutex>
#include <string>

namespace sdk {

// In-process stand-in for the hosted comment service's client: application
// registration and the single sign-on session. Sign-in and sign-out answer
// later, on the main loop, through the completion.
class CommentClient {
public:
    struct SignedInUser {
        std::string userId;
        std::string nickname;
        std::string avatar;
    };
    using Completion = std::function<void(bool succeeded)>;

    static CommentClient& shared();

    void registerApp(const std::string& appId, const std::string& appKey, const std::string& redirectUrl,
                     const std::string& token);
    void setSelfLoginAllowed(bool allowed);
    void setRatingEnabled(bool enabled);
    void ssoLogin(const SignedInUser& user, Completion completion = {});
    void logout(Completion completion = {});

    bool isRegistered() const;
    bool isSelfLoginAllowed() const;
    bool isRatingEnabled() const;
    bool isSignedIn() const;
    SignedInUser signedInUser() const;
    void resetForTesting();

private:
    mutable std::mutex mutex_;
    bool registered_ = false;
    bool selfLogin_ = false;
    bool rating_ = true;
    bool signedIn_ = false;
    SignedInUser user_;
};

}  // namespace sdk
