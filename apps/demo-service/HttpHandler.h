#pragma once
#include <optional>

#include "apps/demo-service/DemoRequest.h"

namespace demo {

// One part of the stand-in service (fixtures, later the CDN media and the
// collection server). Runs on the service's one thread.
class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    // The reply, or nothing when the request is not this handler's.
    virtual std::optional<DemoResponse> handle(const DemoRequest& request) = 0;
};

}  // namespace demo
