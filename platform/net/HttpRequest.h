#pragma once
#include <string>

#include "platform/net/AnswerLimits.h"
#include "platform/net/HttpHeaders.h"

namespace net {

// How a request may use cached answers. The client keeps no response cache
// of its own, so every policy loads from the network; the one that also
// ignores remote caches asks proxies and servers not to answer from theirs.
enum class CachePolicy {
    UseProtocolCachePolicy,
    ReloadIgnoringLocalCacheData,
    ReloadIgnoringLocalAndRemoteCacheData,
};

// One HTTP request, ready to send.
struct HttpRequest {
    std::string method = "GET";
    std::string url;  // absolute http:// or https:// URL, query included
    HttpHeaders headers;
    std::string body;
    double timeoutInterval = 60.0;  // seconds for the whole exchange
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
    // Off for requests whose body must reach only the host they name: a
    // redirect then comes back as the 3xx answer it is.
    bool followsRedirects = true;
    // An answer body longer than this fails the request (AnswerLimits names
    // one for each kind of request).
    size_t maxBodyBytes = AnswerLimits::kData;
};

}  // namespace net
