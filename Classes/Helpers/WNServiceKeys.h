#pragma once
#include <string>

// The outside services' application keys and secrets. They are settings,
// read from the property list named by WN_SERVICE_KEYS_FILE, else from the
// bundle's "ServiceKeys.plist"; a missing key reads as "". Values are secret:
// they go to the service clients only and are never logged or shown.
class WNServiceKeys {
public:
    static constexpr const char* kAnalyticsAppKey = "AnalyticsAppKey";
    static constexpr const char* kPushAppId = "PushAppId";
    static constexpr const char* kPushAppKey = "PushAppKey";
    static constexpr const char* kPushAppSecret = "PushAppSecret";
    static constexpr const char* kShareAppKey = "ShareAppKey";
    static constexpr const char* kQQAppId = "QQAppId";
    static constexpr const char* kQQAppKey = "QQAppKey";
    static constexpr const char* kWechatAppId = "WechatAppId";
    static constexpr const char* kWechatAppSecret = "WechatAppSecret";
    static constexpr const char* kWeiboAppKey = "WeiboAppKey";
    static constexpr const char* kWeiboAppSecret = "WeiboAppSecret";
    static constexpr const char* kWeiboRedirectUri = "WeiboRedirectUri";
    static constexpr const char* kCommentAppId = "CommentAppId";
    static constexpr const char* kCommentAppKey = "CommentAppKey";

    static std::string value(const std::string& name);
    // Reads the settings again (tests that point WN_SERVICE_KEYS_FILE elsewhere).
    static void reload();
};
