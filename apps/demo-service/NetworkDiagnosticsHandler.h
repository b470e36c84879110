#pragma once
#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The network diagnostics host: tells a device the public address and the
// resolver the service sees, each wrapped in the script call the query's
// "c" names ("setRemoteIP_27173852(1.2.3.4)"). The demo's addresses are
// fixed documentation values.
class NetworkDiagnosticsHandler : public HttpHandler {
public:
    static constexpr const char* kRemoteIPPath = "/getRemoteIP.php";
    static constexpr const char* kLocalDNSPath = "/getLocalDNS.php";
    static constexpr const char* kRemoteIP = "1.2.3.4";
    static constexpr const char* kLocalDNS = "1.2.3.53";

    std::optional<DemoResponse> handle(const DemoRequest& request) override;
};

}  // namespace demo
