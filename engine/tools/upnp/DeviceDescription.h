#pragma once
#include <string>

#include "engine/tools/upnp/DeviceInfo.h"

namespace tinyxml2 {
class XMLElement;
}
namespace core::common {
class LogScope;
}

namespace tools::upnp {

// The gateway's device description, read down the chain
// InternetGatewayDevice → WANDevice → WANConnectionDevice to the first
// WANIPConnection or WANPPPConnection service and its control URL.
class DeviceDescription {
public:
    static constexpr const char* kIpConnection = "urn:schemas-upnp-org:service:WANIPConnection:1";
    static constexpr const char* kPppConnection = "urn:schemas-upnp-org:service:WANPPPConnection:1";

    // location is where the description was fetched from: relative control
    // URLs are taken against it. On false, error says what was missing.
    bool parse(const std::string& body, const std::string& location);

    DeviceInfo device;
    std::string serviceType;
    std::string controlUrl;
    std::string error;

private:
    const tinyxml2::XMLElement* findDevice(const tinyxml2::XMLElement* element, int level);
    // Both set error and return false; the first logs nothing.
    bool fail(const char* reason);
    bool fail(const core::common::LogScope& log, const char* reason);
    bool resolveControlUrl(const std::string& urlBase, const std::string& control, const std::string& location);
};

}  // namespace tools::upnp
