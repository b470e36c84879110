#pragma once
#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The service's clock: "/time" answers {"stime": seconds since 1970}, which
// players use to tell how far the device's clock is off.
class ServerTimeHandler : public HttpHandler {
public:
    static constexpr const char* kPath = "/time";
    std::optional<DemoResponse> handle(const DemoRequest& request) override;
};

}  // namespace demo
