#include "engine/core/common/LinuxDeviceProbe.h"

#include <gtest/gtest.h>

#include <string>

namespace core::common {
namespace {

TEST(LinuxDeviceProbeTest, ProcessorTicksFromProcStat) {
    const std::string text =
        "cpu  100 20 30 400 5 6 7 0 0 0\n"
        "cpu0 50 10 15 200 2 3 3 0 0 0\n"
        "cpu1 50 10 15 200 3 3 4 0 0 0\n"
        "intr 12345\nbtime 1700000000\n";
    ProcessorTicks ticks;
    ASSERT_TRUE(LinuxDeviceProbe::ParseProcessorTicks(text, ticks));
    EXPECT_EQ(ticks.coreCount, 2);
    EXPECT_EQ(ticks.user, 100);
    EXPECT_EQ(ticks.nice, 20);
    EXPECT_EQ(ticks.system, 30);
    EXPECT_EQ(ticks.idle, 400);
    EXPECT_EQ(ticks.ioWait, 5);
    EXPECT_EQ(ticks.irq, 6);
    EXPECT_EQ(ticks.softIrq, 7);
}

TEST(LinuxDeviceProbeTest, MemoryFromMeminfo) {
    const std::string text =
        "MemTotal:        8000 kB\nMemFree:         1000 kB\nMemAvailable:    3000 kB\n"
        "Buffers:          200 kB\nCached:          1500 kB\nSwapCached:         0 kB\n";
    MemoryInfo info;
    ASSERT_TRUE(LinuxDeviceProbe::ParseMemoryInfo(text, info));
    EXPECT_EQ(info.totalBytes, 8000u * 1024);
    EXPECT_EQ(info.freeBytes, 1000u * 1024);
    EXPECT_EQ(info.availableBytes, 3000u * 1024);
    EXPECT_EQ(info.buffersBytes, 200u * 1024);
    EXPECT_EQ(info.cachedBytes, 1500u * 1024);  // not SwapCached

    // Older kernels: free plus the reclaimable caches.
    ASSERT_TRUE(LinuxDeviceProbe::ParseMemoryInfo(
        "MemTotal: 8000 kB\nMemFree: 1000 kB\nBuffers: 200 kB\nCached: 1500 kB\n", info));
    EXPECT_EQ(info.availableBytes, 2700u * 1024);
}

TEST(LinuxDeviceProbeTest, TrafficFromNetDev) {
    const std::string text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
        "carrier compressed\n"
        "    lo:  123456     789    1    2    0     0          0         0   654321     987    3    4    0     0       "
        "0          0\n"
        "  eth0: 1 2 3 4 0 0 0 0 5 6 7 8 0 0 0 0\n";
    NetworkInterface record;
    ASSERT_TRUE(LinuxDeviceProbe::ParseInterfaceTraffic(text, "lo", record));
    EXPECT_EQ(record.recvBytes, 123456u);
    EXPECT_EQ(record.recvPackets, 789u);
    EXPECT_EQ(record.recvErrors, 1u);
    EXPECT_EQ(record.recvDiscards, 2u);
    EXPECT_EQ(record.sentBytes, 654321u);
    EXPECT_EQ(record.sentPackets, 987u);
    EXPECT_EQ(record.sentErrors, 3u);
    ASSERT_TRUE(LinuxDeviceProbe::ParseInterfaceTraffic(text, "eth0", record));
    EXPECT_EQ(record.sentBytes, 5u);
    EXPECT_FALSE(LinuxDeviceProbe::ParseInterfaceTraffic(text, "eth", record));
}

TEST(LinuxDeviceProbeTest, ProcessFromStatWithAwkwardName) {
    // The command name holds a space and a parenthesis.
    const std::string text =
        "4242 (my) proc) S 1 4242 4242 0 -1 4194304 100 0 0 0 250 50 0 0 20 0 7 0 1000 "
        "104857600 2560 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0\n";
    ProcessInfo info;
    ASSERT_TRUE(LinuxDeviceProbe::ParseProcessStat(text, info, 100, 4096, 40.0));
    EXPECT_EQ(info.id, 4242u);
    EXPECT_EQ(info.parentId, 1u);
    EXPECT_EQ(info.userTime, 2500000);
    EXPECT_EQ(info.kernelTime, 500000);
    EXPECT_EQ(info.threadCount, 7);
    EXPECT_EQ(info.virtualMemorySize, 104857600u);
    EXPECT_EQ(info.physicalMemorySize, 2560u * 4096);
    // 3 s of processor time over the 30 s since it started at 10 s.
    EXPECT_DOUBLE_EQ(info.usagePercent, 10.0);
}

TEST(LinuxDeviceProbeTest, MalformedTextsAreRefused) {
    ProcessorTicks ticks;
    MemoryInfo memory;
    NetworkInterface record;
    ProcessInfo process;
    for (const std::string text : {"", "cpu", "cpu  1 2\n", "garbage\0\xff", "cpu  -1 x 3 4\n"}) {
        EXPECT_FALSE(LinuxDeviceProbe::ParseProcessorTicks(text, ticks)) << text;
        EXPECT_FALSE(LinuxDeviceProbe::ParseMemoryInfo(text, memory)) << text;
        EXPECT_FALSE(LinuxDeviceProbe::ParseInterfaceTraffic(text, "cpu", record)) << text;
        EXPECT_FALSE(LinuxDeviceProbe::ParseProcessStat(text, process, 100, 4096, 1.0)) << text;
    }
    EXPECT_FALSE(LinuxDeviceProbe::ParseMemoryInfo("MemTotal: kB\nMemFree: 1 kB\n", memory));
    EXPECT_FALSE(LinuxDeviceProbe::ParseInterfaceTraffic("lo: 1 2 3\n", "lo", record));
    EXPECT_FALSE(LinuxDeviceProbe::ParseProcessStat("1 (x) S 1 2 3)", process, 100, 4096, 1.0));
}

}  // namespace
}  // namespace core::common
