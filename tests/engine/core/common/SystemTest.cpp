#include "engine/core/common/System.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/engine/core/common/FixedDeviceProbe.h"
#include "tests/support/TestSupport.h"

namespace core::common {
namespace {

TEST(SystemTest, ProcessorUsageBetweenSamples) {
    InstalledProbe probe;
    probe->ticks = {4, 300, 100, 100, 400, 100, 0, 0};
    System system;
    ASSERT_TRUE(system.Update());
    EXPECT_EQ(system.coreCount, 4);
    EXPECT_EQ(system.GetTotalTicks(), 1000);
    EXPECT_DOUBLE_EQ(system.usagePercent, 50.0);  // busy 500 of 1000 since boot

    probe->ticks = {4, 350, 100, 150, 450, 150, 0, 0};  // +100 busy of +200
    ASSERT_TRUE(system.Update());
    EXPECT_DOUBLE_EQ(system.usagePercent, 50.0);

    probe->ticks.idle += 100;  // idle only
    ASSERT_TRUE(system.Update());
    EXPECT_DOUBLE_EQ(system.usagePercent, 0.0);

    probe->ticks.coreCount = 0;
    ASSERT_TRUE(system.Update());
    EXPECT_EQ(system.coreCount, 1);
}

TEST(SystemTest, MemoryAndDiskPercentages) {
    InstalledProbe probe;
    probe->memory.totalBytes = 1000;
    probe->memory.availableBytes = 250;
    MemoryInfo memory;
    ASSERT_TRUE(System::GetMemoryInfo(memory));
    EXPECT_DOUBLE_EQ(memory.usagePercent, 75.0);

    // Unreadable figures: the old ones stay, the percentage follows them.
    probe->readable = false;
    memory.availableBytes = 500;
    EXPECT_FALSE(System::GetMemoryInfo(memory));
    EXPECT_EQ(memory.totalBytes, 1000u);
    EXPECT_DOUBLE_EQ(memory.usagePercent, 50.0);

    DiskInfo disk;
    EXPECT_FALSE(System::GetDiskInfo("/", disk));
    probe->readable = true;
    probe->disk = {400, 100, 80, 0.0};
    ASSERT_TRUE(System::GetDiskInfo("/", disk));
    EXPECT_DOUBLE_EQ(disk.usagePercent, 75.0);
}

TEST(SystemTest, ProcessNameAndListStayEmpty) {
    std::vector<ProcessInfo> list(2);
    EXPECT_TRUE(System::GetProcessList(list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(System::GetCurrentProcessName(), "");
}

TEST(SystemTest, LinuxFiguresAreSane) {
    MemoryInfo memory;
    ASSERT_TRUE(System::GetMemoryInfo(memory));
    EXPECT_GT(memory.totalBytes, 0u);
    EXPECT_GT(memory.availableBytes, 0u);
    EXPECT_LE(memory.availableBytes, memory.totalBytes);
    EXPECT_LE(memory.freeBytes, memory.totalBytes);

    testsupport::TempDir dir;
    DiskInfo disk;
    ASSERT_TRUE(System::GetDiskInfo(dir.path().string(), disk));
    EXPECT_GT(disk.total, 0u);
    EXPECT_GT(disk.free, 0u);
    EXPECT_LE(disk.available, disk.free);
    EXPECT_FALSE(System::GetDiskInfo("/no/such/place", disk));

    System system;
    ASSERT_TRUE(system.Update());
    EXPECT_GE(system.coreCount, 1);
    EXPECT_GT(system.GetTotalTicks(), 0);
    EXPECT_GE(system.usagePercent, 0.0);
    EXPECT_LE(system.usagePercent, 100.0);

    ProcessInfo process;
    process.usagePercent = -1;
    ASSERT_TRUE(System::GetCurrentProcessInfo(process));
    EXPECT_EQ(process.id, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(process.parentId, static_cast<uint32_t>(getppid()));
    EXPECT_GE(process.threadCount, 1);
    EXPECT_GT(process.physicalMemorySize, 0u);
    EXPECT_GE(process.virtualMemorySize, process.physicalMemorySize);
    EXPECT_GE(process.usagePercent, 0.0);
    EXPECT_FALSE(System::GetHostName().empty());
}

}  // namespace
}  // namespace core::common
