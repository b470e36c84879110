#pragma once
#include "apps/demo-service/HttpHandler.h"

namespace demo {

// Lets a request name the failed answer it wants, so clients' handling of
// broken replies can be tried: any path whose query carries
//   demo_fail=forbidden    403 with a text body
//   demo_fail=playlist     200 with an HLS playlist where JSON was expected
//   demo_fail=no-errcode   200 with a JSON object that has no "errCode"
//   demo_fail=empty        200 with no body at all
// An unknown name is answered 400. The service listens on loopback only, so
// only local clients can ask for these.
class FailOnCommand : public HttpHandler {
public:
    static constexpr const char* kParameter = "demo_fail";

    std::optional<DemoResponse> handle(const DemoRequest& request) override;
};

}  // namespace demo
