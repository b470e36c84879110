#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "platform/sdk/PushClientDelegate.h"

namespace sdk {

// In-process stand-in for the push service client. start() registers the
// installation the way the service does: the client id arrives later, on
// the main loop, through the delegate. Nothing leaves the process.
class PushClient {
public:
    static PushClient& shared();

    // Credentials are kept for the registration only; they are never logged.
    void start(const std::string& appId, const std::string& appKey, const std::string& appSecret,
               std::weak_ptr<PushClientDelegate> delegate);
    void registerDeviceToken(const std::string& token);
    void resume();

    bool isStarted() const;
    bool startedWith(const std::string& appId, const std::string& appKey, const std::string& appSecret) const;
    std::string clientId() const;
    std::string deviceToken() const;
    void resetForTesting();

private:
    mutable std::mutex mutex_;
    bool started_ = false;
    std::string appId_;
    std::string appKey_;
    std::string appSecret_;
    std::string clientId_;
    std::string deviceToken_;
    std::weak_ptr<PushClientDelegate> delegate_;
};

}  // namespace sdk
