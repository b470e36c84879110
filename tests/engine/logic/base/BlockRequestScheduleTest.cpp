#include "engine/logic/base/BlockRequestSchedule.h"

#include "engine/logic/base/Peer.h"
#include "tests/engine/logic/base/LogicTestSupport.h"
#include "tests/engine/logic/base/RequestScheduleGlobalTestAccess.h"

namespace logic::base::testing {
namespace {

// One channel with a P2P partner whose session records every upload. The
// schedule's callbacks are driven by hand after moving the virtual clock.
class BlockRequestScheduleTest : public LogicTest {
protected:
    void SetUp() override {
        LogicTest::SetUp();
        channel = MakeChannel("http://cdn.test/a.m3u8");
        session = std::make_shared<FakeSession>(&transport);
        peer = std::make_shared<Peer>();
        peer->setSession(session);
    }
    void TearDown() override {
        for (auto& made : channels) made->Close();
        LogicTest::TearDown();
    }

    std::shared_ptr<TestChannel> MakeChannel(const std::string& url) {
        auto made = std::make_shared<TestChannel>(Channel::kKindVod, url, &manager, io);
        EXPECT_TRUE(made->Open());
        channels.push_back(made);
        return made;
    }

    // A response message carrying size bytes.
    static protocol::base::Message Response(size_t size) {
        protocol::base::Message message;
        protocol::base::Message::Response response;
        response.pieceId = 1;
        response.data.assign(size, 'x');
        message.responses.push_back(response);
        return message;
    }

    bool Submit(BlockRequestSchedule& schedule, size_t size) {
        protocol::base::Message message = Response(size);
        return schedule.Submit(Now(), peer, message, -1);
    }

    FakeTransport transport{io, 3};
    Manager manager{io, environment};
    std::vector<std::shared_ptr<TestChannel>> channels;
    std::shared_ptr<TestChannel> channel;
    std::shared_ptr<FakeSession> session;
    std::shared_ptr<Peer> peer;
};

TEST_F(BlockRequestScheduleTest, AllowedRateKeepsAReserveOfTheEstimate) {
    struct Case {
        uint32_t estimate;
        uint32_t rate;
    };
    for (const Case c : {Case{50000, 28750}, Case{40000, 20000}, Case{30001, 15001}, Case{20000, 10000},
                         Case{5000, 10000}, Case{120000, 90000}, Case{200000, 170000}}) {
        Edit(Global()).estimatedUplinkSpeed = c.estimate;
        EXPECT_EQ(c.rate, Inside(channel).peers.schedule->AllowedRate()) << c.estimate;
    }
    EXPECT_EQ(28750, Inside(channel).stats.restrictedSendSpeed);  // set when the schedule was made
}

TEST_F(BlockRequestScheduleTest, OneResponseInFlightPerSlot) {
    BlockRequestSchedule& schedule = *Inside(channel).peers.schedule;
    const int64_t start = Now();
    ASSERT_TRUE(Submit(schedule, 28750));
    ASSERT_TRUE(Submit(schedule, 1000));
    EXPECT_EQ(1u, session->sent.size());
    EXPECT_EQ(1u, schedule.QueuedCount());
    EXPECT_EQ(start + 1000000, schedule.NextScheduleTime());  // 28750 bytes at 28750 B/s
    EXPECT_EQ(start + 1000000, schedule.ArmedTarget());
    EXPECT_EQ(28750, Inside(channel).stats.totalSendBytes);
    EXPECT_EQ(28750, peer->totalSendBytes());
    EXPECT_EQ(28750, Inside(channel).traffic.figures().uploadSizeByWebsocket);

    probe->Advance(1000000);
    schedule.onNextSchedule();
    ASSERT_EQ(2u, session->sent.size());
    EXPECT_EQ(1000u, session->sent[1].responses[0].data.size());
    EXPECT_EQ(0u, schedule.QueuedCount());
    EXPECT_EQ(Now() + 1000 * 1000000LL / 28750, schedule.NextScheduleTime());

    probe->Advance(100000);
    schedule.onNextSchedule();
    EXPECT_EQ(0, schedule.NextScheduleTime());
    EXPECT_EQ(0, schedule.ArmedTarget());
    EXPECT_EQ(0u, schedule.InFlightBytes());
}

TEST_F(BlockRequestScheduleTest, ChannelsShareOneTimeline) {
    auto other = MakeChannel("http://cdn.test/b.m3u8");
    const int64_t start = Now();
    ASSERT_TRUE(Submit(*Inside(channel).peers.schedule, 28750));
    ASSERT_TRUE(Submit(*Inside(other).peers.schedule, 28750));
    EXPECT_EQ(start + 1000000, Inside(channel).peers.schedule->NextScheduleTime());
    EXPECT_EQ(start + 2000000, Inside(other).peers.schedule->NextScheduleTime());
    EXPECT_EQ(2u, session->sent.size());  // each channel sends its first at once
}

TEST_F(BlockRequestScheduleTest, StaleQueuedResponsesAreDropped) {
    BlockRequestSchedule& schedule = *Inside(channel).peers.schedule;
    ASSERT_TRUE(Submit(schedule, 28750));
    ASSERT_TRUE(Submit(schedule, 500));
    probe->Advance(31000000);  // the slot ended 30 s ago without its callback
    schedule.onNextSchedule();
    EXPECT_EQ(1u, session->sent.size());
    EXPECT_EQ(0u, schedule.QueuedCount());
    EXPECT_EQ(0u, schedule.QueuedBytes());
}

TEST_F(BlockRequestScheduleTest, StalledTimelineIsClearedOnSubmit) {
    BlockRequestSchedule& schedule = *Inside(channel).peers.schedule;
    ASSERT_TRUE(Submit(schedule, 28750));
    ASSERT_TRUE(Submit(schedule, 500));
    probe->Advance(32000000);  // slot end + 30 s passed without a callback
    ASSERT_TRUE(Submit(schedule, 700));
    EXPECT_EQ(2u, session->sent.size());  // the new one goes out on a fresh timeline
    EXPECT_EQ(700u, session->sent[1].responses[0].data.size());
    EXPECT_EQ(0u, schedule.QueuedCount());
}

TEST_F(BlockRequestScheduleTest, BacklogStartsADetectionBurst) {
    BlockRequestSchedule& schedule = *Inside(channel).peers.schedule;
    ASSERT_TRUE(Submit(schedule, 1000));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Submit(schedule, 50000));  // 250000 queued
    probe->Advance(1000000);
    schedule.onNextSchedule();
    EXPECT_EQ(Now() + BlockRequestSchedule::kDetectionLength, schedule.DetectionEndTime());
    // During the burst up to 4 x 50000 bytes may be in flight.
    EXPECT_EQ(5u, session->sent.size());
    EXPECT_EQ(200000u, schedule.InFlightBytes());
    EXPECT_EQ(1u, schedule.QueuedCount());
    EXPECT_EQ(schedule.NextScheduleTime(), schedule.ArmedTarget());

    SetSentBytes(240000);  // 240000 bytes in 4 s: 60000 B/s
    probe->Advance(BlockRequestSchedule::kDetectionLength);
    schedule.onSpeedDetect();
    EXPECT_EQ(55000u, Global().EstimatedUplinkSpeed());
    EXPECT_EQ(0, schedule.DetectionEndTime());
    EXPECT_EQ(Inside(channel).peers.schedule->AllowedRate(), Inside(channel).stats.restrictedSendSpeed);
}

TEST_F(BlockRequestScheduleTest, CloseDropsQueuedUploads) {
    BlockRequestSchedule& schedule = *Inside(channel).peers.schedule;
    ASSERT_TRUE(Submit(schedule, 28750));
    ASSERT_TRUE(Submit(schedule, 100));
    std::shared_ptr<BlockRequestSchedule> kept = Inside(channel).peers.schedule;
    channel->Close();
    EXPECT_FALSE(kept->IsRunning());
    probe->Advance(2000000);
    kept->onNextSchedule();  // a late callback finds it closed
    io.poll();
    EXPECT_EQ(1u, session->sent.size());
    EXPECT_EQ(0u, kept->QueuedCount());
}

TEST_F(BlockRequestScheduleTest, QueuedUploadToAClosedSessionStillTakesItsSlot) {
    BlockRequestSchedule& schedule = *Inside(channel).peers.schedule;
    ASSERT_TRUE(Submit(schedule, 28750));
    ASSERT_TRUE(Submit(schedule, 2875));
    session->ready = false;
    probe->Advance(1000000);
    schedule.onNextSchedule();
    EXPECT_EQ(1u, session->sent.size());
    EXPECT_EQ(1u, schedule.InFlightCount());
    EXPECT_EQ(Now() + 100000, schedule.NextScheduleTime());
}

}  // namespace
}  // namespace logic::base::testing
