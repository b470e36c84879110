#include "endpoint.h"

#include <arpa/inet.h>

#include <cstring>

namespace rtmfplib {

std::uint32_t endpoint::ipv4() const {
    std::uint32_t value = 0;
    std::memcpy(&value, address.data(), sizeof value);
    return value;
}

void endpoint::set_ipv4(std::uint32_t host_order) {
    address.fill(0);
    std::memcpy(address.data(), &host_order, sizeof host_order);
    is_ipv6 = 0;
}

std::string endpoint_to_string(const endpoint& ep) {
    char text[INET6_ADDRSTRLEN] = {};
    if (ep.is_ipv6) {
        inet_ntop(AF_INET6, ep.address.data(), text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(ep.port);
    }
    const std::uint32_t network_order = htonl(ep.ipv4());
    inet_ntop(AF_INET, &network_order, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ep.port);
}

}  // namespace rtmfplib
