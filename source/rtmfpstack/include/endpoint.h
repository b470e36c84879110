#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace rtmfplib {

// An address and port as the stack keeps them in its tasks. An IPv4 address
// is a 32-bit number in host byte order in the first 4 bytes of address; an
// IPv6 address is its 16 bytes in network order.
struct endpoint {
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0;
    std::uint8_t is_ipv6 = 0;
    // Where a wire address came from (the low 2 bits of its flags); 0 for an
    // endpoint taken from a socket.
    std::uint8_t origin = 0;

    std::uint32_t ipv4() const;
    void set_ipv4(std::uint32_t host_order);

    friend bool operator==(const endpoint&, const endpoint&) = default;
};

// "a.b.c.d:port", or "[v6]:port".
std::string endpoint_to_string(const endpoint& ep);

}  // namespace rtmfplib
