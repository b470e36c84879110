#include "Classes/Share/ShareAPIManager.h"

#include "Classes/Helpers/WNServiceKeys.h"
#include "platform/sdk/ShareClient.h"

namespace {

std::vector<std::string> connectorClasses(int platform) {
    switch (platform) {
        case sdk::SharePlatform::QQ: return {"QQApiInterface", "TencentOAuth"};
        case sdk::SharePlatform::Wechat: return {"WXApi"};
        default: return {};
    }
}

void configure(int platform, sdk::ShareClient::Settings& settings) {
    using Keys = WNServiceKeys;
    switch (platform) {
        case sdk::SharePlatform::QQ:
            settings = {{"appId", Keys::value(Keys::kQQAppId)}, {"appKey", Keys::value(Keys::kQQAppKey)},
                        {"authType", "both"}};
            break;
        case sdk::SharePlatform::Wechat:
            settings = {{"appId", Keys::value(Keys::kWechatAppId)},
                        {"appSecret", Keys::value(Keys::kWechatAppSecret)}};
            break;
        case sdk::SharePlatform::SinaWeibo:
            settings = {{"appKey", Keys::value(Keys::kWeiboAppKey)},
                        {"appSecret", Keys::value(Keys::kWeiboAppSecret)},
                        {"redirectUri", Keys::value(Keys::kWeiboRedirectUri)},
                        {"authType", "both"}};
            break;
        default: break;
    }
}

}  // namespace

void ShareAPIManager::shareRegisterApp() {
    sdk::ShareClient::shared().registerApp(
        WNServiceKeys::value(WNServiceKeys::kShareAppKey),
        {sdk::SharePlatform::QQ, sdk::SharePlatform::Wechat, sdk::SharePlatform::SinaWeibo}, connectorClasses,
        configure);
}
