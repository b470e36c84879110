#include "platform/net/NetError.h"

namespace net {

std::string Error::description() const {
    auto it = userInfo.find(kErrorDescriptionKey);
    if (it != userInfo.end()) return it->second;
    return domain + " error " + std::to_string(code);
}

std::string Error::userInfoDescription() const {
    std::string text = "{";
    for (const auto& [key, value] : userInfo) {
        text += key + " = " + value + "; ";
    }
    return text + "}";
}

Error Error::make(std::string domain, long code, std::string description, std::string failingUrl) {
    Error error{std::move(domain), code, {}};
    if (!description.empty()) error.userInfo[kErrorDescriptionKey] = std::move(description);
    if (!failingUrl.empty()) error.userInfo[kErrorFailingURLKey] = std::move(failingUrl);
    return error;
}

}  // namespace net
