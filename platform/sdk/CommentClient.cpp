#include "platform/sdk/CommentClient.h"

#include "platform/foundation/RunLoop.h"

namespace sdk {

CommentClient& CommentClient::shared() {
    static CommentClient client;
    return client;
}

void CommentClient::registerApp(const std::string& appId, const std::string& appKey, const std::string&,
                                const std::string&) {
    std::lock_guard lock(mutex_);
    registered_ = !appId.empty() && !appKey.empty();
}

void CommentClient::setSelfLoginAllowed(bool allowed) {
    std::lock_guard lock(mutex_);
    selfLogin_ = allowed;
}

void CommentClient::setRatingEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    rating_ = enabled;
}

void CommentClient::ssoLogin(const SignedInUser& user, Completion completion) {
    bool accepted;
    {
        std::lock_guard lock(mutex_);
        // The service refuses a sign-on before registration or without an id.
        accepted = registered_ && !user.userId.empty();
        if (accepted) {
            signedIn_ = true;
            user_ = user;
        }
    }
    if (completion) foundation::dispatchMain([completion, accepted] { completion(accepted); });
}

void CommentClient::logout(Completion completion) {
    {
        std::lock_guard lock(mutex_);
        signedIn_ = false;
        user_ = {};
    }
    if (completion) foundation::dispatchMain([completion] { completion(true); });
}

bool CommentClient::isRegistered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

bool CommentClient::isSelfLoginAllowed() const {
    std::lock_guard lock(mutex_);
    return selfLogin_;
}

bool CommentClient::isRatingEnabled() const {
    std::lock_guard lock(mutex_);
    return rating_;
}

bool CommentClient::isSignedIn() const {
    std::lock_guard lock(mutex_);
    return signedIn_;
}

CommentClient::SignedInUser CommentClient::signedInUser() const {
    std::lock_guard lock(mutex_);
    return user_;
}

void CommentClient::resetForTesting() {
    std::lock_guard lock(mutex_);
    registered_ = selfLogin_ = signedIn_ = false;
    rating_ = true;
    user_ = {};
}

}  // namespace sdk
