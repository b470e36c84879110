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
            settings = {
                {"appId", Keys::value(Keys::kQQAppId)}, {"appKey", Keys::value(Keys::kQQAppKey)}, {"authType", "both"}};
            break;
        case sdk::SharePlatform::Wechat:
            settings = {{"appId", Keys::value(Keys::kWechatAppId)}, {"appSecret", Keys::value(Keys::kWechatAppSecret)}};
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

bool ShareAPIManager::isWeixinClientInstalled() { return sdk::ShareClient::shared().isWeixinClientInstalled(); }

bool ShareAPIManager::isQQClientInstalled() { return sdk::ShareClient::shared().isQQClientInstalled(); }

void ShareAPIManager::shareContent(const std::string& text, unsigned platformType, const std::string& title,
                                   const std::string& image, const std::string& urlString, unsigned mediaType,
                                   ResultBlock resultBlock) {
    sdk::ShareClient::ShareParameters parameters;
    switch (platformType) {
        case sdk::SharePlatform::SinaWeibo:
            parameters.text = text;
            parameters.title = title;
            parameters.url = urlString;
            break;
        case sdk::SharePlatform::WechatSession:
        case sdk::SharePlatform::WechatTimeline:
        case sdk::SharePlatform::QQ:
            parameters = {.text = text,
                          .title = title,
                          .url = urlString,
                          .image = image,
                          .thumbImage = image,
                          .contentType = mediaType,
                          .platformSubType = static_cast<int>(platformType)};
            break;
        default: break;
    }
    sdk::ShareClient::shared().share(static_cast<int>(platformType), parameters, std::move(resultBlock));
}
