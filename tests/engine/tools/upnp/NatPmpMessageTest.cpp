#include <gtest/gtest.h>

#include <string>

#include "engine/tools/upnp/DefaultGateway.h"
#include "engine/tools/upnp/NatPmpMessage.h"

namespace tools::upnp {
namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

TEST(NatPmpMessage, RequestsAreByteExact) {
    EXPECT_EQ(NatPmpMessage::ExternalAddressRequest(), std::string(16, '\0'));
    EXPECT_EQ(NatPmpMessage::MappingRequest(NatPmpMessage::kTcpOpcode, 1443, 1444, 43200),
              Bytes({0, 2, 0, 0, 0x05, 0xA3, 0x05, 0xA4, 0x00, 0x00, 0xA8, 0xC0}));
    EXPECT_EQ(NatPmpMessage::MappingRequest(NatPmpMessage::kUdpOpcode, 65535, 0, 604800),
              Bytes({0, 1, 0, 0, 0xFF, 0xFF, 0, 0, 0x00, 0x09, 0x3A, 0x80}));
    EXPECT_EQ(NatPmpMessage::ProtocolOpcode("Tcp"), NatPmpMessage::kTcpOpcode);
    EXPECT_EQ(NatPmpMessage::ProtocolOpcode("UDP"), NatPmpMessage::kUdpOpcode);
    EXPECT_EQ(NatPmpMessage::ProtocolOpcode("SCTP"), 0);
}

TEST(NatPmpMessage, RepliesAreReadOnlyWhenWellFormed) {
    const std::string address = Bytes({0, 128, 0, 0, 0, 0, 1, 0, 203, 0, 113, 7});
    const std::string mapping = Bytes({0, 130, 0, 0, 0, 0, 1, 0, 0x05, 0xA3, 0x07, 0xD0, 0, 0, 0x0E, 0x10});
    struct Case {
        const char* name;
        std::string reply;
        int error;
    };
    const Case cases[] = {
        {"external address", address, 0},
        {"mapping", mapping, 0},
        {"empty", "", NatPmpMessage::kBadLength},
        {"one byte", Bytes({0}), NatPmpMessage::kBadLength},
        {"short address", address.substr(0, 11), NatPmpMessage::kBadLength},
        {"long address", address + Bytes({0}), NatPmpMessage::kBadLength},
        {"short mapping", mapping.substr(0, 12), NatPmpMessage::kBadLength},
        {"long mapping", mapping + std::string(4, '\0'), NatPmpMessage::kBadLength},
        {"request echoed", std::string(16, '\0'), NatPmpMessage::kBadOpcode},
        {"unknown opcode", Bytes({0, 131, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), NatPmpMessage::kBadOpcode},
        {"version 1", Bytes({1, 128, 0, 0, 0, 0, 1, 0, 203, 0, 113, 7}), NatPmpMessage::kBadVersion},
        {"unsupported version", Bytes({0, 128, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0}), NatPmpMessage::kBadVersion},
        {"not authorised", Bytes({0, 128, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0}), NatPmpMessage::kNotAuthorized},
        {"network failure", Bytes({0, 128, 0, 3, 0, 0, 1, 0, 0, 0, 0, 0}), NatPmpMessage::kNetworkFailure},
        {"out of resources", Bytes({0, 130, 0, 4, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), NatPmpMessage::kOutOfResources},
        {"unsupported opcode", Bytes({0, 128, 0, 5, 0, 0, 1, 0, 0, 0, 0, 0}), NatPmpMessage::kBadOpcode},
        {"unknown result", Bytes({0, 128, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}), NatPmpMessage::kUnknownResult},
    };
    for (const Case& c : cases) EXPECT_EQ(NatPmpMessage().parse(c.reply), c.error) << c.name;

    NatPmpMessage reply;
    ASSERT_EQ(reply.parse(address), 0);
    EXPECT_TRUE(reply.isExternalAddressReply());
    EXPECT_EQ(reply.externalAddressText(), "203.0.113.7");
    EXPECT_EQ(reply.epochSeconds, 256u);
    ASSERT_EQ(reply.parse(mapping), 0);
    EXPECT_TRUE(reply.isMappingReply());
    EXPECT_EQ(reply.internalPort, 1443);
    EXPECT_EQ(reply.mappedPort, 2000);
    EXPECT_EQ(reply.lifetime, 3600u);
}

TEST(DefaultGateway, ReadsTheDefaultRouteOfTheTable) {
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    std::string address;
    EXPECT_TRUE(DefaultGateway::FromRouteTable(header + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                                                        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
                                               address));
    EXPECT_EQ(address, "192.168.1.1");
    for (const std::string& table :
         {header, header + "eth0\t0000A8C0\t0101A8C0\t0003\n", header + "eth0\t00000000\t00000000\t0001\n",
          header + "eth0\t00000000\tzz\n", std::string()}) {
        EXPECT_FALSE(DefaultGateway::FromRouteTable(table, address)) << table;
    }
}

}  // namespace
}  // namespace tools::upnp
