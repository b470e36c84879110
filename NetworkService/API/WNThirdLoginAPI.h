#pragma once
#include "NetworkService/API/WNLoginRequest.h"

// The login with a WeChat, Weibo or QQ account: the platform's access token
// and user id, the platform's name and the application's key there, as a
// form, sent with startPost.
class WNThirdLoginAPI : public WNLoginRequest {
public:
    std::string accessToken;
    // "weixin", "sina" or "qq".
    std::string provider;
    std::string openid;
    std::string appkey;

    std::string requestUrl() const override { return "/user/v1/users/oauth/phone?caller=1014"; }
    std::optional<Parameters> requestArgument() override;

protected:
    bool isThirdLogin() const override { return true; }
};
