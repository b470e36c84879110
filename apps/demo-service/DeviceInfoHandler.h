#pragma once
#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The open-interface host's device-info endpoint: takes a POSTed
// protocol-buffer device-info message and answers {"code":"200"} when it
// reads as one with its device id, the service's error envelope otherwise.
class DeviceInfoHandler : public HttpHandler {
public:
    static constexpr const char* kPath = "/dp/proto/writeDataInfo.do";

    std::optional<DemoResponse> handle(const DemoRequest& request) override;
};

}  // namespace demo
