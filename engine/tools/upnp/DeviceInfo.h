#pragma once
#include <string>

namespace tools::upnp {

// What the gateway's description says about it.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;

    void reset() { *this = DeviceInfo(); }

    std::string version;  // "major.minor" of the description's version element
    std::string friendlyName;
    std::string modelDescription;
    std::string modelName;
    std::string modelNumber;
};

}  // namespace tools::upnp
