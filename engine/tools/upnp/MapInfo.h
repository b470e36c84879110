#pragma once
#include <cstdint>
#include <string>

namespace tools::upnp {

// One port-mapping request and, in a notification, its result. Copied by
// value into each leg and each posted step, so a leg never refers to the
// caller's object.
class MapInfo {
public:
    // Result codes; the description tells which leg produced them.
    static constexpr int32_t kResultOk = 0;
    static constexpr int32_t kResultBadProtocol = 1;  // neither TCP nor UDP
    static constexpr int32_t kResultSocketError = 2;  // sending or receiving failed, or no gateway known
    static constexpr int32_t kResultNoGateway = 3;    // nothing answered, or the gateway refused
    static constexpr int32_t kResultBadReply = 4;     // an unusable search reply, description or entry
    static constexpr int32_t kResultTooManyEntries = 5;
    static constexpr int32_t kResultAddRefused = 6;
    static constexpr int32_t kResultDisabled = 7;  // port mapping is turned off by the settings
    static constexpr int32_t kResultNoAnswer = 8;  // the mapping request itself went unanswered

    static constexpr const char* kUpnpTag = "RVN-UPNP";
    static constexpr const char* kNatPmpTag = "RVN-NAT-PMP";
    static constexpr const char* kNatPmpDeviceName = "NAP-PMP-DEVICE";

    MapInfo() = default;
    virtual ~MapInfo() = default;
    MapInfo(const MapInfo&) = default;
    MapInfo& operator=(const MapInfo&) = default;

    std::string protocol = "TCP";  // compared ignoring case
    uint16_t internalPort = 0;
    uint16_t externalPort = 0;  // asked for; in a result the port granted
    int32_t leaseDuration = 0;  // seconds
    int32_t enabled = 0;        // "NewEnabled" of a router entry the UPnP leg found
    std::string description = kUpnpTag;
    std::string internalClient;   // dotted local IPv4 address the mapping points at
    std::string externalAddress;  // the router's WAN address, when learned
    int32_t result = -1;
    std::string deviceName;
    std::string deviceVersion;  // "major.minor" of the gateway's description
};

}  // namespace tools::upnp
