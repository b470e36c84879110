#include "engine/logic/base/StatData.h"

#include <gtest/gtest.h>

#include "engine/core/json/Value.h"
#include "tests/engine/core/common/FixedDeviceProbe.h"

namespace logic::base {
namespace {

class StatDataTest : public ::testing::Test {
protected:
    core::common::InstalledProbe probe;
    StatData stats;
};

TEST_F(StatDataTest, ShareRatiosByProtocol) {
    stats.AddReceived(false, 1, 1, 1000);
    stats.AddReceived(false, 3, 1, 3000);
    EXPECT_DOUBLE_EQ(0.75, stats.GetFigures().shareReceiveRatio);
    json::Value object;
    stats.ToJson(object);
    const json::Value& protocols = object["protocols"];
    EXPECT_TRUE(protocols[0].isNull());
    EXPECT_DOUBLE_EQ(0.25, protocols[1]["shareReceiveRatio"].asDouble());
    EXPECT_DOUBLE_EQ(0.75, protocols[3]["shareReceiveRatio"].asDouble());
    EXPECT_EQ(3000, protocols[3]["totalReceiveBytes"].asInt64());
    EXPECT_EQ(6u, protocols.size());
    EXPECT_EQ(4000, object["totalReceiveBytes"].asInt64());
}

TEST_F(StatDataTest, UnknownProtocolCountsNothingButUpdatesSpeed) {
    stats.AddSent(1, 1, 1000);  // starts the send clock
    probe->Advance(1000000);
    stats.AddSent(7, 5, 9000);
    EXPECT_EQ(1000, stats.GetFigures().totalSendBytes);
    EXPECT_EQ(1, stats.GetFigures().totalSendPieces);
    EXPECT_EQ(1000, stats.GetFigures().avgSendSpeed);
}

TEST_F(StatDataTest, FirstUpdateOnlyStartsTheClocks) {
    stats.AddReceived(true, 1, 1, 5000);
    EXPECT_EQ(0, stats.GetFigures().avgReceiveSpeed);
    EXPECT_EQ(0, stats.GetFigures().lastReceiveSpeed);
    EXPECT_EQ(0, stats.GetFigures().urgentReceiveSpeed);
    probe->Advance(1000000);
    stats.AddReceived(true, 1, 1, 5000);
    EXPECT_EQ(10000, stats.GetFigures().avgReceiveSpeed);
    EXPECT_EQ(10000, stats.GetFigures().lastReceiveSpeed);
    EXPECT_EQ(10000, stats.GetFigures().urgentReceiveSpeed);
}

TEST_F(StatDataTest, RecentSpeedWindowRestartsAfterFiveSeconds) {
    stats.AddReceived(false, 2, 1, 6000);
    probe->Advance(6000000);
    stats.AddReceived(false, 2, 1, 6000);  // 12000 bytes over 6 s, then restart
    EXPECT_EQ(2000, stats.GetFigures().lastReceiveSpeed);
    EXPECT_EQ(0, stats.GetFigures().lastReceiveBytes);
    probe->Advance(1000000);
    stats.AddReceived(false, 2, 1, 3000);
    EXPECT_EQ(3000, stats.GetFigures().lastReceiveSpeed);
    EXPECT_EQ(15000LL * 1000000 / 7000000, stats.GetFigures().avgReceiveSpeed);
    EXPECT_EQ(0, stats.GetFigures().urgentReceiveSpeed);  // not urgent
}

}  // namespace
}  // namespace logic::base
