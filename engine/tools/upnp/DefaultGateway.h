#pragma once
#include <string>

namespace tools::upnp {

// The system's default IPv4 gateway, from the kernel's routing table.
class DefaultGateway {
public:
    // False where there is no default route or the table cannot be read.
    static bool Find(std::string& address);
    // Reads a routing table in the layout of /proc/net/route.
    static bool FromRouteTable(const std::string& table, std::string& address);
};

}  // namespace tools::upnp
