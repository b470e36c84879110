#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    // Tells the service what became of a message (kept in order).
    struct Feedback {
        int actionId = 0;
        std::string taskId;
        std::string messageId;
        bool operator==(const Feedback&) const = default;
    };
    void sendFeedbackMessage(int actionId, const std::string& taskId, const std::string& messageId);
    std::vector<Feedback> feedbacks() const;
    // The service sends a transparent message: the delegate hears it on the main loop.
    void deliverPayload(const std::string& payload, const std::string& taskId, const std::string& messageId,
                        bool offline = false);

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
    std::vector<Feedback> feedbacks_;
};

}  // namespace sdk
