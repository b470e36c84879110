#include "platform/net/HttpRequestSerializer.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace net {

namespace {

HttpParameters sortedByName(HttpParameters parameters) {
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return parameters;
}

std::string jsonObject(const HttpParameters& parameters) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, value] : parameters) object[name] = value;
    // Invalid UTF-8 is replaced rather than thrown on.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

bool HttpRequestSerializer::carriesParametersInQuery(const std::string& method) {
    return method == "GET" || method == "HEAD" || method == "DELETE";
}

std::optional<HttpRequest> HttpRequestSerializer::request(const std::string& method, const std::string& url,
                                                          const HttpParameters& parameters, Error* error) const {
    if (!UrlCoding::split(url, {"http", "https"})) {
        if (error) *error = Error::make(kURLErrorDomain, URLError::BadURL, "unsupported URL", url);
        return std::nullopt;
    }
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = headers;
    request.timeoutInterval = timeoutInterval;
    request.cachePolicy = cachePolicy;
    HttpParameters sorted = sortedByName(parameters);
    if (carriesParametersInQuery(method)) {
        request.url = UrlCoding::appendQuery(url, UrlCoding::queryString(sorted));
    } else if (encoding == ParameterEncoding::Json) {
        request.body = jsonObject(sorted);
        if (!request.headers.has("Content-Type")) request.headers.set("Content-Type", "application/json");
    } else {
        request.body = UrlCoding::queryString(sorted);
        if (!request.headers.has("Content-Type"))
            request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    }
    return request;
}

}  // namespace net
