#include "Classes/Helpers/Views/UIDeviceWNUtility.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace {
constexpr const char* kWifiInterface = "en0";
}  // namespace

std::optional<std::string> UIDeviceWNUtility::wn_ipAddressWIFI() { return ipv4AddressOfInterface(kWifiInterface); }

std::optional<std::string> UIDeviceWNUtility::ipv4AddressOfInterface(const std::string& name) {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return std::nullopt;
    std::optional<std::string> address;
    for (ifaddrs* entry = interfaces; entry && !address; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name || name != entry->ifa_name)
            continue;
        char text[INET_ADDRSTRLEN];
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text)) address = text;
    }
    freeifaddrs(interfaces);
    return address;
}
