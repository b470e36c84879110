#include "engine/core/supernode/SocketAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

namespace core::supernode {
namespace {

using boost::asio::ip::tcp;

// Peers' texts match what inet_ntop makes of the same address.
TEST(SocketAddressTest, EndpointTextMatchesInetNtop) {
    const struct {
        const char* address;
        unsigned short port;
    } cases[] = {
        {"127.0.0.1", 8080},    {"0.0.0.0", 0}, {"255.255.255.255", 65535}, {"10.20.3.4", 9},
        {"192.168.100.1", 443}, {"::1", 8080},  {"fe80::1:2", 1},           {"::ffff:127.0.0.1", 80},
    };
    for (const auto& c : cases) {
        const auto address = boost::asio::ip::make_address(c.address);
        unsigned char bytes[16];
        char text[INET6_ADDRSTRLEN];
        const int family = address.is_v4() ? AF_INET : AF_INET6;
        ASSERT_EQ(1, inet_pton(family, c.address, bytes)) << c.address;
        ASSERT_NE(nullptr, inet_ntop(family, bytes, text, sizeof text)) << c.address;
        EXPECT_EQ(std::string(text) + ":" + std::to_string(c.port), EndpointText(tcp::endpoint(address, c.port)))
            << c.address;
    }
}

}  // namespace
}  // namespace core::supernode
