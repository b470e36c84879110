#include "engine/core/common/InetAddress.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>

namespace core::common {
namespace {

TEST(InetAddressTest, FromTextTable) {
    struct Case {
        const char* text;
        const char* ip;
        uint16_t port;
        bool none;
    };
    const Case cases[] = {
        {"", "0.0.0.0", 0, false},
        {":80", "255.255.255.255", 80, true},
        {"10.1.2.3:8080", "10.1.2.3", 8080, false},
        {"127.0.0.1", "127.0.0.1", 0, false},
        {"example.invalid:443", "255.255.255.255", 443, true},
        {"1.2.3.4:x", "1.2.3.4", 0, false},
    };
    for (const Case& c : cases) {
        const InetAddress address = InetAddress::FromText(c.text);
        EXPECT_EQ(address.GetIpText(), c.ip) << c.text;
        EXPECT_EQ(address.GetPort(), c.port) << c.text;
        EXPECT_EQ(address.IsNone(), c.none) << c.text;
    }
}

TEST(InetAddressTest, RawLayoutIsTheSocketAddress) {
    const InetAddress address = InetAddress::FromIpAndPort("192.0.2.7", 6990);
    sockaddr_in raw;
    ASSERT_EQ(InetAddress::RawSize(), sizeof(raw));
    std::memcpy(&raw, address.Raw(), sizeof(raw));
    EXPECT_EQ(raw.sin_family, AF_INET);
    EXPECT_EQ(ntohs(raw.sin_port), 6990);
    EXPECT_EQ(raw.sin_addr.s_addr, inet_addr("192.0.2.7"));
    const InetAddress copy(&raw);
    EXPECT_EQ(copy.GetIpText(), "192.0.2.7");
    EXPECT_EQ(copy.GetPort(), 6990);
}

TEST(InetAddressTest, SpecialAddresses) {
    EXPECT_TRUE(InetAddress::Loopback().IsLoopback());
    EXPECT_EQ(InetAddress::Loopback().GetPort(), 0);
    EXPECT_TRUE(InetAddress().IsAny());
    EXPECT_TRUE(InetAddress::FromIpAndPort("not an address", 1).IsNone());
}

TEST(InetAddressTest, ResolveTakesDottedAddressesAndLocalNames) {
    InetAddress address = InetAddress::FromIpAndPort("1.2.3.4", 80);
    EXPECT_TRUE(address.Resolve("127.0.0.2"));
    EXPECT_EQ(address.GetIpText(), "127.0.0.2");
    EXPECT_EQ(address.GetPort(), 80);
    // "localhost" comes from the hosts file; no query leaves the machine.
    const InetAddress parsed = InetAddress::Parse("localhost:6990", true);
    EXPECT_EQ(parsed.GetIpText().rfind("127.", 0), 0u) << parsed.GetIpText();
    EXPECT_EQ(parsed.GetPort(), 6990);
    EXPECT_TRUE(InetAddress::Parse("localhost:1", false).IsNone());
}

}  // namespace
}  // namespace core::common
