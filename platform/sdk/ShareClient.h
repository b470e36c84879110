#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sdk {

// Platform numbers of the share and external-login service.
namespace SharePlatform {
constexpr int SinaWeibo = 1;
constexpr int WechatSession = 22;
constexpr int WechatTimeline = 23;
constexpr int Wechat = 997;
constexpr int QQ = 998;
}  // namespace SharePlatform

// In-process stand-in for the share and external-login service client.
// registerApp asks the caller, per platform and in the order given, first
// for its connector classes (import step) and then for its settings
// (configuration step), as the real client does.
class ShareClient {
public:
    using Settings = std::map<std::string, std::string>;
    // Names the connector classes a platform needs ("QQApiInterface" ...).
    using ImportStep = std::function<std::vector<std::string>(int platform)>;
    // Fills the platform's settings (app id, key, secret, redirect, auth type).
    using ConfigurationStep = std::function<void(int platform, Settings& settings)>;

    static ShareClient& shared();

    void registerApp(const std::string& appKey, const std::vector<int>& platforms, const ImportStep& importStep,
                     const ConfigurationStep& configurationStep);

    bool isRegistered() const;
    bool registeredWithKey(const std::string& appKey) const;
    std::vector<int> activePlatforms() const;
    std::vector<std::string> connectors(int platform) const;
    Settings settings(int platform) const;
    void resetForTesting();

private:
    mutable std::mutex mutex_;
    bool registered_ = false;
    std::string appKey_;
    std::vector<int> platforms_;
    std::map<int, std::vector<std::string>> connectors_;
    std::map<int, Settings> settings_;
};

}  // namespace sdk
