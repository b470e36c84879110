#include "NetworkService/API/WNThirdLoginAPI.h"

std::optional<WNRequest::Parameters> WNThirdLoginAPI::requestArgument() {
    return Parameters{{"access_token", accessToken}, {"provider", provider}, {"openid", openid}, {"appkey", appkey}};
}
