#include "engine/core/common/NetworkHelper.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/common/Log.h"
#include "tests/engine/core/common/FixedDeviceProbe.h"
#include "tests/engine/core/supernode/EngineTestLog.h"

namespace core::common {
namespace {

class NetworkHelperTest : public ::testing::Test {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;
};

InterfaceAddress Entry(const char* name, bool up, bool ipv4, uint32_t address) {
    InterfaceAddress entry;
    entry.name = name;
    entry.index = 3;
    entry.up = up;
    entry.ipv4 = ipv4;
    entry.address = address;
    return entry;
}

TEST_F(NetworkHelperTest, ListsIpv4AddressesOfInterfacesThatAreUp) {
    InstalledProbe probe;
    InterfaceAddress wired = Entry("eth0", true, true, 0xC0000207);
    wired.hasLinkRecord = true;
    wired.linkFamily = 17;
    const uint8_t hardware[6] = {0x02, 0x42, 0xAC, 0x11, 0x00, 0x0F};
    std::copy(hardware, hardware + 6, wired.hardwareAddress);
    probe->interfaces = {wired, Entry("eth0", true, false, 0), Entry("wlan0", false, true, 1),
                         Entry("eth0", true, true, 0xC0000208)};

    std::vector<NetworkInterface> list(1);  // the list is appended to
    ASSERT_TRUE(NetworkHelper::GetNetworkInterfaces(list));
    ASSERT_EQ(list.size(), 3u);
    const NetworkInterface& first = list[1];
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.name, "eth0");
    EXPECT_EQ(first.displayName, "eth0");
    EXPECT_EQ(first.index, 3u);
    EXPECT_EQ(first.family, 17u);
    EXPECT_EQ(first.physicalAddress, "02-42-AC-11-00-0F");
    ASSERT_EQ(first.address.size(), 1u);
    EXPECT_EQ(first.address[0], 0xC0000207u);
    EXPECT_TRUE(first.netmask.empty());
    EXPECT_EQ(list[2].address[0], 0xC0000208u);
    EXPECT_TRUE(list[2].physicalAddress.empty());
}

TEST_F(NetworkHelperTest, FailedListingIsReported) {
    InstalledProbe probe;
    probe->readable = false;
    std::vector<NetworkInterface> list;
    EXPECT_FALSE(NetworkHelper::GetNetworkInterfaces(list));
    EXPECT_TRUE(list.empty());
}

TEST_F(NetworkHelperTest, TrafficCountersOfKnownInterfacesOnly) {
    InstalledProbe probe;
    NetworkInterface counters;
    counters.sentBytes = 100;
    counters.recvBytes = 200;
    counters.recvDiscards = 3;
    counters.sentDiscards = 9;
    probe->traffic["eth0"] = counters;

    NetworkInterface known;
    known.name = "eth0";
    EXPECT_TRUE(NetworkHelper::UpdateInterfaceTraffic(known));
    EXPECT_TRUE(known.operational);
    EXPECT_EQ(known.sentBytes, 100u);
    EXPECT_EQ(known.recvBytes, 200u);
    EXPECT_EQ(known.recvDiscards, 3u);
    EXPECT_EQ(known.sentDiscards, 0u);

    NetworkInterface unknown;
    unknown.name = "gone0";
    unknown.sentBytes = 5;
    EXPECT_TRUE(NetworkHelper::UpdateInterfaceTraffic(unknown));
    EXPECT_FALSE(unknown.operational);
    EXPECT_EQ(unknown.sentBytes, 5u);
}

TEST_F(NetworkHelperTest, LinuxListsTheLoopbackInterface) {
    std::vector<NetworkInterface> list;
    ASSERT_TRUE(NetworkHelper::GetNetworkInterfaces(list));
    const auto loopback = std::find_if(list.begin(), list.end(), [](const NetworkInterface& i) {
        return !i.address.empty() && i.address[0] == 0x7F000001;
    });
    ASSERT_NE(loopback, list.end());
    EXPECT_GT(loopback->index, 0u);
    EXPECT_EQ(loopback->physicalAddress, "00-00-00-00-00-00");
    NetworkInterface record = *loopback;
    NetworkHelper::UpdateInterfaceTraffic(record);
    EXPECT_TRUE(record.operational);
}

}  // namespace
}  // namespace core::common
