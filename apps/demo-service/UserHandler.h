#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The user host and its account web pages, on the fixture users of
// user/users.json (each with its login name and password, or an external
// account's provider, openid and access token, and the record a login
// answers):
//   POST /user/v1/users/login/phone   form loginname, password
//   POST /user/v1/users/oauth/phone   form access_token, provider, openid, appkey
//   GET  /user/v1/users/<id>          the user's "isIdentify"
//   GET  /user/setUserStatus?from=sports_app&next_action=URL
//        the bind-phone page of the user whose thirdToken is the "SSOTK" header
//   GET  /user/mChangeBindMobile?mobile=N   with "SSOTK": binds the phone
//   GET  /user/mbackpwd               the forgotten-password page
// Passwords are checked here; a wrong one gets {"code": 401}.
class UserHandler : public HttpHandler {
public:
    static constexpr const char* kLoginPath = "/user/v1/users/login/phone";
    static constexpr const char* kExternalLoginPath = "/user/v1/users/oauth/phone";
    static constexpr const char* kUserPrefix = "/user/v1/users/";
    static constexpr const char* kBindPhonePath = "/user/setUserStatus";
    static constexpr const char* kChangeMobilePath = "/user/mChangeBindMobile";
    static constexpr const char* kForgotPasswordPath = "/user/mbackpwd";

    explicit UserHandler(const std::filesystem::path& dataDir);

    std::optional<DemoResponse> handle(const DemoRequest& request) override;

private:
    struct Account {
        std::string loginname;
        std::string password;
        std::string provider;
        std::string openid;
        std::string accessToken;
        nlohmann::json reply;  // the login's "data"
    };

    DemoResponse login(const DemoRequest& request) const;
    DemoResponse externalLogin(const DemoRequest& request) const;
    DemoResponse userInformation(const std::string& id) const;
    DemoResponse bindPhonePage(const DemoRequest& request) const;
    DemoResponse changeMobile(const DemoRequest& request);
    // The index of the account whose thirdToken this is; size() for none.
    size_t accountWithToken(const std::optional<std::string>& token) const;
    const Account* accountWithId(const std::string& id) const;

    std::vector<Account> accounts_;
};

}  // namespace demo
