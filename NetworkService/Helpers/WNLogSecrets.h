#pragma once
#include <string>

// Log lines may carry request URLs; their credentials must not reach a log
// file or a support mail in the clear.
class WNLogSecrets {
public:
    static constexpr const char* kMask = "***";
    // Every "name=value" of a query or form text whose name is token, uid,
    // key or password (any case, also as the end of a longer name such as
    // accessToken or appkey; also pwd, passwd and the chat's
    // "sso_tk") gets its value replaced by
    // the mask.
    static std::string maskedText(const std::string& text);
    static bool isSecretName(const std::string& name);
};
