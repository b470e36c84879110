#include "engine/logic/base/RequestScheduleGlobal.h"

#include "engine/logic/base/Peer.h"
#include "tests/engine/logic/base/LogicTestSupport.h"
#include "tests/engine/logic/base/RequestScheduleGlobalTestAccess.h"

namespace logic::base::testing {
namespace {

class RequestScheduleGlobalTest : public LogicTest {
protected:
    // Grants a detection now and ends it after seconds with sent bytes.
    void Detect(uint64_t sentBefore, uint64_t sentAfter, int64_t seconds) {
        SetSentBytes(sentBefore);
        ASSERT_TRUE(Global().RequestDetection(Now()));
        SetSentBytes(sentAfter);
        probe->Advance(seconds * 1000000);
        Global().OnDetection(Now());
    }
};

TEST_F(RequestScheduleGlobalTest, LoopbackInterfacesAreNotMeasured) {
    core::common::InterfaceAddress loopback;
    loopback.name = "lo";
    loopback.up = true;
    loopback.ipv4 = true;
    loopback.address = 0x7F000001;
    probe->interfaces.push_back(loopback);
    RequestScheduleGlobal global;
    ASSERT_EQ(1u, global.Interfaces().size());
    EXPECT_EQ("eth0", global.Interfaces()[0].name);

    probe->interfaces = {loopback};
    RequestScheduleGlobal none;
    EXPECT_TRUE(none.Interfaces().empty());
    EXPECT_FALSE(none.RequestDetection(Now() + 100000000));
}

TEST_F(RequestScheduleGlobalTest, MeasurementsAverageIntoTheEstimate) {
    probe->Advance(RequestScheduleGlobal::kBaseDetectionPeriod);
    Detect(1000, 1000 + 240000, 4);  // 60000 B/s, close to 50000
    EXPECT_EQ(55000u, Global().EstimatedUplinkSpeed());
    EXPECT_EQ(60000000, Global().DetectionPeriod());
    EXPECT_FALSE(Global().DetectionWanted());
    EXPECT_FALSE(Global().RequestDetection(Now() + 60000000));  // not wanted any more

    Edit(Global()).detectionWanted = true;
    EXPECT_FALSE(Global().RequestDetection(Now() + 59000000));  // the period has not passed
    probe->Advance(60000000);
    Detect(0, 400000, 4);  // 100000 B/s, far from 55000
    EXPECT_EQ(77500u, Global().EstimatedUplinkSpeed());
    EXPECT_EQ(RequestScheduleGlobal::kBaseDetectionPeriod, Global().DetectionPeriod());
}

TEST_F(RequestScheduleGlobalTest, DetectionPeriodStopsGrowingAtItsLongest) {
    Edit(Global()).detectionPeriod = RequestScheduleGlobal::kLongestDetectionPeriod;
    probe->Advance(RequestScheduleGlobal::kLongestDetectionPeriod);
    Detect(0, 200000, 4);  // exactly the estimate
    EXPECT_EQ(RequestScheduleGlobal::kLongestDetectionPeriod, Global().DetectionPeriod());
}

TEST_F(RequestScheduleGlobalTest, StuckCountersDisableDetection) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        probe->Advance(RequestScheduleGlobal::kBaseDetectionPeriod);
        Detect(5000, 5000, 4);
        EXPECT_EQ(50000u, Global().EstimatedUplinkSpeed());
    }
    EXPECT_EQ(3u, Global().InterfaceErrorCount());
    EXPECT_TRUE(Global().Interfaces().empty());
    probe->Advance(RequestScheduleGlobal::kLongestDetectionPeriod);
    EXPECT_FALSE(Global().RequestDetection(Now()));
}

TEST_F(RequestScheduleGlobalTest, WrappedCounterChangesNothing) {
    probe->Advance(RequestScheduleGlobal::kBaseDetectionPeriod);
    Detect(4000000000u, 10, 4);
    EXPECT_EQ(0u, Global().InterfaceErrorCount());
    EXPECT_EQ(50000u, Global().EstimatedUplinkSpeed());
    EXPECT_EQ(1u, Global().Interfaces().size());
}

// Ten tasks to one peer, each sent sendMicros after the previous one and
// queued for queueMicros of that.
class StatisticsTest : public LogicTest {
protected:
    void Run(int queued, int64_t sendMicros, int64_t queueMicros) {
        Peer peer;
        Edit(Global()).windowStartTime = Now();
        probe->Advance(1);
        peer.AddSent(1, 1000);
        for (int task = 0; task < 10; ++task) {
            probe->Advance(sendMicros);
            if (task < queued) {
                Global().RecordQueuedTask(peer, Now() - queueMicros, Now());
            } else {
                Global().RecordDirectTask(peer, Now());
            }
            peer.AddSent(1, 1000);
        }
        ASSERT_EQ(10u, Global().HandledTaskCount());
        Global().doStatisticsDetect(Now(), 28750);
    }
};

TEST_F(StatisticsTest, LongWaitsRaiseTheEstimateAndAskForADetection) {
    Edit(Global()).detectionWanted = false;
    Run(10, 100000, 80000);  // ratio 5 against 50000 / 28750
    EXPECT_EQ(60000u, Global().EstimatedUplinkSpeed());
    EXPECT_TRUE(Global().DetectionWanted());
    EXPECT_EQ(0u, Global().HandledTaskCount());
}

TEST_F(StatisticsTest, ShortWaitsLowerTheEstimate) {
    Run(1, 100000, 10000);  // few queued: halve
    EXPECT_EQ(25000u, Global().EstimatedUplinkSpeed());
    Edit(Global()).estimatedUplinkSpeed = 50000;
    Run(2, 100000, 10000);  // one in five or more queued: nine tenths
    EXPECT_EQ(45000u, Global().EstimatedUplinkSpeed());
}

TEST_F(StatisticsTest, InconsistentWindowOnlyRestarts) {
    Run(10, 100000, 200000);  // queue time above the total
    EXPECT_EQ(50000u, Global().EstimatedUplinkSpeed());
    EXPECT_EQ(Now(), Global().WindowStartTime());
}

}  // namespace
}  // namespace logic::base::testing
