#include "platform/net/HttpResponseSerializer.h"

#include <nlohmann/json.hpp>

namespace net {

namespace {

bool blank(const std::string& body) { return body.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

HttpResponseSerializer HttpResponseSerializer::data() { return HttpResponseSerializer(Kind::Data); }

HttpResponseSerializer HttpResponseSerializer::json() {
    HttpResponseSerializer serializer(Kind::Json);
    serializer.contentTypes_ = {"application/json", "text/json", "text/javascript"};
    return serializer;
}

HttpResult HttpResponseSerializer::serialize(HttpResponse response) const {
    HttpResult result;
    result.response = std::move(response);
    const HttpResponse& answer = result.response;
    if (!statusAcceptable(answer.statusCode)) {
        result.error = Error::make(kURLErrorDomain, URLError::BadServerResponse,
                                   "Request failed: status " + std::to_string(answer.statusCode), answer.url);
        result.error->userInfo["statusCode"] = std::to_string(answer.statusCode);
        if (kind_ == Kind::Json) parseJson(result);  // the error body, for callers that read it
        return result;
    }
    if (!contentTypes_.empty() && !blank(answer.body) && !contentTypes_.count(answer.mimeType())) {
        result.error = Error::make(kURLErrorDomain, URLError::CannotDecodeContentData,
                                   "Request failed: unacceptable content-type: " + answer.mimeType(), answer.url);
        return result;
    }
    if (kind_ == Kind::Json) {
        parseJson(result);
        if (!blank(answer.body) && result.json == nullptr) {
            result.error =
                Error::make(kJSONErrorDomain, kJSONParseErrorCode, "The data is not valid JSON.", answer.url);
        }
    }
    return result;
}

void HttpResponseSerializer::parseJson(HttpResult& result) const {
    const std::string& body = result.response.body;
    if (blank(body)) return;
    auto value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded()) return;
    result.json = std::make_shared<const nlohmann::json>(std::move(value));
}

}  // namespace net
