#pragma once
#include <memory>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "platform/net/HttpResponse.h"
#include "platform/net/NetError.h"

namespace net {

// The outcome of one request as its completion sees it: either an error, or
// the response with its parsed value (for the JSON serializer). A failed
// request may still carry the response that made it fail.
struct HttpResult {
    std::optional<Error> error;
    HttpResponse response;
    // The parsed JSON answer; null when the serializer does not parse JSON or
    // the body was empty.
    std::shared_ptr<const nlohmann::json> json;

    bool ok() const { return !error.has_value(); }
    bool cancelled() const { return error && error->domain == kURLErrorDomain && error->code == URLError::Cancelled; }
};

}  // namespace net
