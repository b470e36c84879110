#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/sdk/ShareClient.h"

// The application's side of the share and external-login service: the
// registration of its platforms, the install checks and one share request
// turned into the service's parameters.
class ShareAPIManager {
public:
    // state: 1 success, 2 failure, others begun or cancelled; called on the
    // service's thread.
    using ResultBlock = std::function<void(int state, const sdk::ShareClient::ShareParameters& content,
                                           const std::optional<sdk::ShareClient::ShareError>& error)>;

    // QQ, WeChat and Sina Weibo, with their connectors and keys.
    static void shareRegisterApp();
    static bool isWeixinClientInstalled();
    static bool isQQClientInstalled();
    // image is the encoded picture (empty for none); a Weibo share never
    // carries one. A platform the application does not share to starts the
    // service's share with no parameters.
    static void shareContent(const std::string& text, unsigned platformType, const std::string& title,
                             const std::string& image, const std::string& urlString, unsigned mediaType,
                             ResultBlock resultBlock);
};
