#pragma once
#include "apps/demo-service/DemoRequest.h"
#include "platform/foundation/Beast.h"

namespace demo {

// Takes over an HTTP connection whose request asks for a websocket on one
// of its paths.
class UpgradeHandler {
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    virtual ~UpgradeHandler() = default;
    virtual bool accepts(const DemoRequest& request) const = 0;
    // The connection's stream and the upgrade request; the handler answers it.
    virtual void upgrade(boost::beast::tcp_stream stream, Request request, const DemoRequest& parsed) = 0;
};

}  // namespace demo
