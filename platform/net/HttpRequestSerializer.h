#pragma once
#include <optional>
#include <string>

#include "platform/net/HttpRequest.h"
#include "platform/net/NetError.h"
#include "platform/net/UrlCoding.h"

namespace net {

// How parameters of a body-carrying request are written.
enum class ParameterEncoding {
    Form,  // application/x-www-form-urlencoded
    Json,  // application/json: one object of text values
};

// Turns a method, a URL and parameters into a request, with the session's
// default headers, time-out and cache policy.
class HttpRequestSerializer {
public:
    double timeoutInterval = 60.0;  // seconds
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
    ParameterEncoding encoding = ParameterEncoding::Form;
    HttpHeaders headers;  // set on every request

    // GET, HEAD and DELETE carry the parameters in the query (names sorted,
    // every name and value percent-escaped); other methods in the body.
    // Returns nullopt with *error set when url is not an absolute http(s) URL.
    std::optional<HttpRequest> request(const std::string& method, const std::string& url,
                                       const HttpParameters& parameters, Error* error) const;

    static bool carriesParametersInQuery(const std::string& method);
};

}  // namespace net
