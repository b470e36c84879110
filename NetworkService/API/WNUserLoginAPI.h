#pragma once
#include "NetworkService/API/WNLoginRequest.h"

// The own-account login: phone number or e-mail address and password, as
// a form, sent with startPost.
class WNUserLoginAPI : public WNLoginRequest {
public:
    std::string loginname;
    std::string password;

    std::string requestUrl() const override { return "/user/v1/users/login/phone?caller=1014"; }
    std::optional<Parameters> requestArgument() override;

protected:
    bool isThirdLogin() const override { return false; }
};
