#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <optional>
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
    // The service's share states.
    static constexpr int kStateBegin = 0;
    static constexpr int kStateSuccess = 1;
    static constexpr int kStateFail = 2;
    static constexpr int kStateCancel = 3;

    // What one share hands the service. Texts, link and image bytes as
    // given; the image is the encoded picture (PNG or JPEG), empty for none.
    struct ShareParameters {
        std::string text;
        std::string title;
        std::string url;
        std::string image;
        std::string thumbImage;
        unsigned contentType = 0;
        int platformSubType = 0;
        bool isEmpty() const { return text.empty() && title.empty() && url.empty() && image.empty(); }
    };
    struct ShareError {
        long code = 0;
        // The service's user information ("errorCode" among them).
        std::map<std::string, std::string> userInfo;
    };
    struct ShareRequest {
        int platformType = 0;
        ShareParameters parameters;
    };
    // The service's answer to one share: state and error.
    struct ShareAnswer {
        int state = kStateSuccess;
        std::optional<ShareError> error;
    };
    using StateChanged =
        std::function<void(int state, const ShareParameters& content, const std::optional<ShareError>& error)>;
    // The account a platform signed in: its id and name there, its picture,
    // the platform's raw user record and the access token it granted.
    struct ExternalUser {
        std::string uid;
        std::string nickname;
        std::string icon;
        std::map<std::string, std::string> rawData;
        std::string credentialToken;
    };
    // The caller links the platform's user to its own (link id, user, user data).
    using AssociateHandler =
        std::function<void(const std::string& linkId, const ExternalUser& user, const ExternalUser& userData)>;
    using UserSyncStep = std::function<void(const ExternalUser& user, const AssociateHandler& associate)>;
    using LoginResult =
        std::function<void(int state, const ExternalUser& user, const std::optional<ShareError>& error)>;
    // What the fake answers to the next login: the user it syncs (none: the
    // platform refused before any user) and the final state and error.
    struct LoginAnswer {
        std::optional<ExternalUser> user;
        int state = kStateSuccess;
        std::optional<ShareError> error;
    };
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

    // Starts a share; the handler runs on a service thread, as the real client's does.
    void share(int platformType, const ShareParameters& parameters, StateChanged onStateChanged);
    // Signs in at the platform: on the main loop, the user-sync step with the
    // platform's user (when it gave one), then the result step.
    void loginWithPlatform(int platform, UserSyncStep onUserSync, LoginResult onResult);
    bool isWeixinClientInstalled() const;
    bool isQQClientInstalled() const;

    // ---- test controls: what the fake answers and what it was asked.
    void setNextAnswer(ShareAnswer answer);
    void setClientsInstalled(bool weixin, bool qq);
    std::vector<ShareRequest> shareRequests() const;
    void setNextLoginAnswer(LoginAnswer answer);
    std::vector<int> loginRequests() const;
    // The users the caller linked, by link id.
    std::map<std::string, ExternalUser> associatedUsers() const;

private:
    mutable std::mutex mutex_;
    bool registered_ = false;
    std::string appKey_;
    std::vector<int> platforms_;
    std::map<int, std::vector<std::string>> connectors_;
    std::map<int, Settings> settings_;
    std::vector<ShareRequest> shareRequests_;
    ShareAnswer nextAnswer_;
    std::vector<int> loginRequests_;
    LoginAnswer nextLoginAnswer_;
    std::map<std::string, ExternalUser> associated_;
    bool weixinInstalled_ = true;
    bool qqInstalled_ = true;
};

}  // namespace sdk
