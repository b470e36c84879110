#include "platform/net/HttpResponse.h"

#include <algorithm>
#include <cctype>

namespace net {

std::string HttpResponse::mimeType() const {
    std::string type = headers.value("Content-Type");
    type = type.substr(0, type.find(';'));
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    type.erase(type.begin(), std::find_if(type.begin(), type.end(), notSpace));
    type.erase(std::find_if(type.rbegin(), type.rend(), notSpace).base(), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type;
}

}  // namespace net
