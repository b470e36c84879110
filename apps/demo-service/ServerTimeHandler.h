#pragma once
#include "apps/demo-service/DemoClock.h"
#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The service's clock: "/time" answers {"stime": seconds since 1970}, which
// players use to tell how far the device's clock is off.
class ServerTimeHandler : public HttpHandler {
public:
    static constexpr const char* kPath = "/time";
    // The clock must outlive the handler.
    explicit ServerTimeHandler(const DemoClock& clock) : clock_(clock) {}
    std::optional<DemoResponse> handle(const DemoRequest& request) override;

private:
    const DemoClock& clock_;
};

}  // namespace demo
