#include "engine/core/common/Clock.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include "tests/engine/core/common/FixedDeviceProbe.h"

namespace core::common {
namespace {

TEST(ClockTest, TickIsAlignedOnceAndFollowsTheMonotonicClock) {
    InstalledProbe probe;
    const int64_t start = probe->wall;
    EXPECT_EQ(GetTickMicroseconds(), start);
    probe->Advance(2500);
    EXPECT_EQ(GetTickMicroseconds(), start + 2500);
    // Setting the time of day back does not move the engine clock.
    probe->wall -= 3600000000;
    EXPECT_EQ(GetTickMicroseconds(), start + 2500);
    EXPECT_EQ(GetSystemTimeMicroseconds(), start + 2500 - 3600000000);
}

TEST(ClockTest, UptimeAndBootTime) {
    InstalledProbe probe;
    probe->boot = 7200000000;
    EXPECT_EQ(GetUptimeMicroseconds(), 7200000000);
    EXPECT_EQ(GetBootTime(), probe->wall / 1000000 - 7200);
    probe->boot = 0;
    EXPECT_EQ(GetUptimeMicroseconds(), 0);
    EXPECT_EQ(GetBootTime(), 0);
}

TEST(ClockTest, LinuxClocksAgreeWithTheTimeOfDay) {
    timeval now;
    gettimeofday(&now, nullptr);
    const int64_t reference = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
    EXPECT_NEAR(GetSystemTimeMicroseconds(), reference, 2000000);
    EXPECT_NEAR(GetTickMicroseconds(), reference, 2000000);
    const int64_t first = GetTickMicroseconds();
    EXPECT_GE(GetTickMicroseconds(), first);
    EXPECT_GT(GetUptimeMicroseconds(), 0);
    EXPECT_GT(GetBootTime(), 0);
    EXPECT_LT(GetBootTime(), now.tv_sec);
}

}  // namespace
}  // namespace core::common
