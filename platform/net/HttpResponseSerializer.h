#pragma once
#include <set>
#include <string>

#include "platform/net/HttpResult.h"

namespace net {

// Checks an answer and, for JSON, parses it. A status outside the
// acceptable range, a content type that is not acceptable, or a body that is
// not JSON makes the result an error.
class HttpResponseSerializer {
public:
    enum class Kind { Data, Json };

    // Raw bytes: any 2xx answer of any type succeeds.
    static HttpResponseSerializer data();
    // JSON answers of "application/json", "text/json" or "text/javascript".
    static HttpResponseSerializer json();

    Kind kind() const { return kind_; }
    // Lower-case MIME types; empty accepts every type.
    void setAcceptableContentTypes(std::set<std::string> types) { contentTypes_ = std::move(types); }
    const std::set<std::string>& acceptableContentTypes() const { return contentTypes_; }
    void setAcceptableStatusCodes(int first, int last) { firstStatus_ = first, lastStatus_ = last; }

    HttpResult serialize(HttpResponse response) const;

private:
    explicit HttpResponseSerializer(Kind kind) : kind_(kind) {}
    bool statusAcceptable(int status) const { return status >= firstStatus_ && status <= lastStatus_; }
    void parseJson(HttpResult& result) const;

    Kind kind_;
    std::set<std::string> contentTypes_;
    int firstStatus_ = 200;
    int lastStatus_ = 299;
};

}  // namespace net
