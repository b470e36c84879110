#pragma once
#include <cstdint>
#include <string>

namespace tools::upnp {

// Where port mapping may send packets. Everything is off or on loopback
// unless the engine's start-up parameters say otherwise, so nothing leaves
// the machine by default.
struct MapSettings {
    // Start-up parameter keys.
    static constexpr const char* kEnabledKey = "tools.upnp.enabled";
    static constexpr const char* kSsdpAddressKey = "tools.upnp.ssdpAddress";
    static constexpr const char* kSsdpPortKey = "tools.upnp.ssdpPort";
    static constexpr const char* kGatewayKey = "tools.upnp.gateway";
    static constexpr const char* kNatPmpPortKey = "tools.upnp.natPmpPort";
    static constexpr const char* kUpnpEnabledKey = "tools.upnp.upnpEnabled";
    static constexpr const char* kNatPmpEnabledKey = "tools.upnp.natPmpEnabled";
    static constexpr const char* kHttpTimeoutKey = "tools.upnp.httpTimeoutMs";

    bool enabled = false;
    bool upnpEnabled = true;    // with enabled: run the UPnP leg
    bool natPmpEnabled = true;  // with enabled: fall back to NAT-PMP
    // Where the search goes: a multicast group (the usual 239.255.255.250)
    // or one gateway's own address.
    std::string ssdpAddress = "127.0.0.1";
    uint16_t ssdpPort = 1900;
    // The gateway: search replies are taken only from it, and NAT-PMP asks
    // it. Empty means the system's default IPv4 gateway, and a unicast
    // search address stands for itself.
    std::string gateway;
    uint16_t natPmpPort = 5351;
    int32_t searchIntervalMs = 2000;  // between search datagrams
    int32_t searchCount = 10;
    int32_t natPmpRetryMs = 2000;  // between NAT-PMP resends
    int32_t natPmpRetries = 10;
    int32_t httpTimeoutMs = 10000;  // one whole HTTP exchange with the gateway

    // The settings as the engine's start-up parameters give them; the
    // defaults above where a key is absent.
    static MapSettings FromConfigure();
};

}  // namespace tools::upnp
