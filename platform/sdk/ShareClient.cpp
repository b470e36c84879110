#include "platform/sdk/ShareClient.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace sdk {

ShareClient& ShareClient::shared() {
    static ShareClient client;
    return client;
}

void ShareClient::registerApp(const std::string& appKey, const std::vector<int>& platforms,
                              const ImportStep& importStep, const ConfigurationStep& configurationStep) {
    std::map<int, std::vector<std::string>> connectors;
    std::map<int, Settings> settings;
    for (int platform : platforms) {
        if (importStep) connectors[platform] = importStep(platform);
        if (configurationStep) configurationStep(platform, settings[platform]);
    }
    std::lock_guard lock(mutex_);
    registered_ = !appKey.empty();
    appKey_ = appKey;
    platforms_ = platforms;
    connectors_ = std::move(connectors);
    settings_ = std::move(settings);
}

bool ShareClient::isRegistered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

bool ShareClient::registeredWithKey(const std::string& appKey) const {
    std::lock_guard lock(mutex_);
    return registered_ && appKey_ == appKey;
}

std::vector<int> ShareClient::activePlatforms() const {
    std::lock_guard lock(mutex_);
    return platforms_;
}

std::vector<std::string> ShareClient::connectors(int platform) const {
    std::lock_guard lock(mutex_);
    auto it = connectors_.find(platform);
    return it == connectors_.end() ? std::vector<std::string>{} : it->second;
}

ShareClient::Settings ShareClient::settings(int platform) const {
    std::lock_guard lock(mutex_);
    auto it = settings_.find(platform);
    return it == settings_.end() ? Settings{} : it->second;
}

void ShareClient::resetForTesting() {
    std::lock_guard lock(mutex_);
    registered_ = false;
    appKey_.clear();
    platforms_.clear();
    connectors_.clear();
    settings_.clear();
    shareRequests_.clear();
    nextAnswer_ = {};
    loginRequests_.clear();
    nextLoginAnswer_ = {};
    associated_.clear();
    weixinInstalled_ = qqInstalled_ = true;
}

void ShareClient::share(int platformType, const ShareParameters& parameters, StateChanged onStateChanged) {
    ShareAnswer answer;
    {
        std::lock_guard lock(mutex_);
        shareRequests_.push_back({platformType, parameters});
        answer = nextAnswer_;
    }
    if (!onStateChanged) return;
    foundation::DispatchQueue::global().async([answer, parameters, onStateChanged = std::move(onStateChanged)] {
        onStateChanged(answer.state, parameters, answer.error);
    });
}

void ShareClient::loginWithPlatform(int platform, UserSyncStep onUserSync, LoginResult onResult) {
    LoginAnswer answer;
    {
        std::lock_guard lock(mutex_);
        loginRequests_.push_back(platform);
        answer = nextLoginAnswer_;
    }
    // The platform's app answers later, never inside the call.
    foundation::dispatchMain([this, answer, onUserSync = std::move(onUserSync), onResult = std::move(onResult)] {
        ExternalUser user = answer.user.value_or(ExternalUser{});
        if (answer.user && onUserSync) {
            onUserSync(user, [this](const std::string& linkId, const ExternalUser& linked, const ExternalUser&) {
                std::lock_guard lock(mutex_);
                associated_[linkId] = linked;
            });
        }
        if (onResult) onResult(answer.state, user, answer.error);
    });
}

void ShareClient::setNextLoginAnswer(LoginAnswer answer) {
    std::lock_guard lock(mutex_);
    nextLoginAnswer_ = std::move(answer);
}

std::vector<int> ShareClient::loginRequests() const {
    std::lock_guard lock(mutex_);
    return loginRequests_;
}

std::map<std::string, ShareClient::ExternalUser> ShareClient::associatedUsers() const {
    std::lock_guard lock(mutex_);
    return associated_;
}

bool ShareClient::isWeixinClientInstalled() const {
    std::lock_guard lock(mutex_);
    return weixinInstalled_;
}

bool ShareClient::isQQClientInstalled() const {
    std::lock_guard lock(mutex_);
    return qqInstalled_;
}

void ShareClient::setNextAnswer(ShareAnswer answer) {
    std::lock_guard lock(mutex_);
    nextAnswer_ = std::move(answer);
}

void ShareClient::setClientsInstalled(bool weixin, bool qq) {
    std::lock_guard lock(mutex_);
    weixinInstalled_ = weixin;
    qqInstalled_ = qq;
}

std::vector<ShareClient::ShareRequest> ShareClient::shareRequests() const {
    std::lock_guard lock(mutex_);
    return shareRequests_;
}

}  // namespace sdk
