#pragma once
#include <optional>
#include <string>

// Device facts of the shared utility set.
class UIDeviceWNUtility {
public:
    // The dotted IPv4 address of the Wi-Fi interface "en0"; nullopt when it
    // has none or the interface list cannot be read.
    static std::optional<std::string> wn_ipAddressWIFI();
    // The same for any interface by name (the first IPv4 entry).
    static std::optional<std::string> ipv4AddressOfInterface(const std::string& name);
};
