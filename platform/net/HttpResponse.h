#pragma once
#include <string>

#include "platform/net/HttpHeaders.h"

namespace net {

// What the server answered. statusCode is 0 when no answer arrived.
struct HttpResponse {
    int statusCode = 0;
    std::string url;  // the URL that answered, after redirects
    HttpHeaders headers;
    std::string body;

    // The Content-Type without parameters, in lower case ("" when absent).
    std::string mimeType() const;
};

}  // namespace net
