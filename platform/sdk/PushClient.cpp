#include "platform/sdk/PushClient.h"

#include <functional>

#include "platform/foundation/RunLoop.h"

namespace sdk {

PushClient& PushClient::shared() {
    static PushClient client;
    return client;
}

void PushClient::start(const std::string& appId, const std::string& appKey, const std::string& appSecret,
                       std::weak_ptr<PushClientDelegate> delegate) {
    std::string clientId;
    {
        std::lock_guard lock(mutex_);
        started_ = !appId.empty() && !appKey.empty() && !appSecret.empty();
        appId_ = appId;
        appKey_ = appKey;
        appSecret_ = appSecret;
        delegate_ = delegate;
        if (!started_) return;
        // The service hands out one stable id per installation and app id.
        clientId_ = "cid" + std::to_string(std::hash<std::string>{}(appId) % 1000000007ULL);
        clientId = clientId_;
    }
    foundation::dispatchMain([delegate, clientId] {
        if (auto target = delegate.lock()) target->pushClientDidRegister(clientId);
    });
}

void PushClient::registerDeviceToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    deviceToken_ = token;
}

void PushClient::resume() {}

void PushClient::sendFeedbackMessage(int actionId, const std::string& taskId, const std::string& messageId) {
    std::lock_guard lock(mutex_);
    feedbacks_.push_back({actionId, taskId, messageId});
}

std::vector<PushClient::Feedback> PushClient::feedbacks() const {
    std::lock_guard lock(mutex_);
    return feedbacks_;
}

void PushClient::deliverPayload(const std::string& payload, const std::string& taskId, const std::string& messageId,
                                bool offline) {
    std::weak_ptr<PushClientDelegate> delegate;
    std::string appId;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_;
        appId = appId_;
    }
    foundation::dispatchMain([=] {
        if (auto target = delegate.lock())
            target->pushClientDidReceivePayload(payload, taskId, messageId, offline, appId);
    });
}

bool PushClient::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool PushClient::startedWith(const std::string& appId, const std::string& appKey, const std::string& appSecret) const {
    std::lock_guard lock(mutex_);
    return started_ && appId_ == appId && appKey_ == appKey && appSecret_ == appSecret;
}

std::string PushClient::clientId() const {
    std::lock_guard lock(mutex_);
    return clientId_;
}

std::string PushClient::deviceToken() const {
    std::lock_guard lock(mutex_);
    return deviceToken_;
}

void PushClient::resetForTesting() {
    std::lock_guard lock(mutex_);
    started_ = false;
    appId_.clear();
    appKey_.clear();
    appSecret_.clear();
    clientId_.clear();
    deviceToken_.clear();
    delegate_.reset();
    feedbacks_.clear();
}

}  // namespace sdk
