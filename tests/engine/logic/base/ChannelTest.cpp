#include "engine/logic/base/Channel.h"

#include <chrono>

#include "engine/core/common/MD5.h"
#include "engine/core/json/Value.h"
#include "engine/core/storage/MemoryBucket.h"
#include "engine/logic/base/BlockRequestSchedule.h"
#include "engine/logic/base/Peer.h"
#include "engine/protocol/base/Pool.h"
#include "engine/tools/collector/ReportClient.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/core/supernode/MetaDataTestAccess.h"
#include "tests/engine/logic/base/LogicTestSupport.h"
#include "tests/engine/logic/base/PeerTestAccess.h"
#include "tests/engine/protocol/base/PoolTestAccess.h"

using core::supernode::MetaDataTestAccess;

namespace logic::base::testing {
namespace {

class ChannelTest : public LogicTest {
protected:
    std::shared_ptr<TestChannel> Make(int32_t kind = Channel::kKindVod, const std::string& url = kUrl) {
        return std::make_shared<TestChannel>(kind, url, &manager, io);
    }
    std::shared_ptr<TestChannel> Opened(const json::Value& params, int32_t kind = Channel::kKindVod) {
        auto channel = Make(kind);
        channel->SetParams(params, json::Value(), {});
        EXPECT_TRUE(channel->Open());
        return channel;
    }
    // Segments of 10 s each, all 1000 bytes.
    static void AddSegments(Channel& channel, int count) {
        for (int i = 0; i < count; ++i) {
            core::supernode::MetaSegment segment;
            segment.id = 100 + i;
            segment.startTime = segment.startTimeActual = i * 10000;
            segment.duration = 10000;
            segment.size = 1000;
            Inside(&channel).meta.segments.push_back(segment);
        }
        MetaDataTestAccess(Inside(&channel).meta).header.totalDuration = count * 10000;
        Inside(&channel).meta.UpdateIndexes();
    }

    static constexpr const char* kUrl = "http://cdn.test/live/a.m3u8?x=1";
    Manager manager{io, environment};
};

TEST_F(ChannelTest, NewChannelHoldsNothing) {
    auto channel = Make();
    EXPECT_EQ(core::common::MD5::HexString(kUrl, false), channel->id);
    EXPECT_EQ(channel->id, Inside(channel).meta.GetOrigin().channelId);
    EXPECT_EQ(-1, Inside(channel).peers.stateSlotIndex);
    EXPECT_EQ(-1, Inside(channel).open.attempts.gslbServerErrorCode);
    for (int64_t id : {Inside(channel).player.playerSegmentId, Inside(channel).player.urgentSegmentId,
                       Inside(channel).player.urgentSegmentEndId, Inside(channel).player.completedSegmentId,
                       Inside(channel).player.playerSkipBeginSegmentId}) {
        EXPECT_EQ(-1, id);
    }
    EXPECT_FALSE(Inside(channel).peers.opened);
    EXPECT_EQ(nullptr, channel->FindSegmentByTime(0));
    EXPECT_EQ(-1, channel->Seek(5000));
}

TEST_F(ChannelTest, OpenTakesASlotAndPreparesTheRequest) {
    Edit(environment).settings.moduleId = "0123456789abcdef0123456789abcdef";
    json::Value mediaParams(json::objectValue);
    mediaParams["cdnid"] = 7;
    environment.SetCustomMediaParams(mediaParams);
    auto channel = Opened(json::Value(json::objectValue));
    EXPECT_TRUE(Inside(channel).peers.opened);
    ASSERT_GE(Inside(channel).peers.stateSlotIndex, 0);
    EXPECT_EQ(environment.GetChannelSlot(Inside(channel).peers.stateSlotIndex), environment.FindChannelSlotByUrl(kUrl));
    EXPECT_EQ("986", Inside(channel).playUrl.query["rvn"]);
    EXPECT_EQ(environment.GetSettings().moduleId, Inside(channel).playUrl.query["rvnid"]);
    EXPECT_EQ(environment.GetSettings().externalAppId, Inside(channel).playUrl.query["appid"]);
    EXPECT_EQ("7", Inside(channel).playUrl.query["cdnid"]);
    EXPECT_EQ("1", Inside(channel).playUrl.query["x"]);
    EXPECT_EQ(channel->id, Inside(channel).context.GetSettings().channelId);
    EXPECT_EQ(1, Inside(channel).context.ReportSerial());
    ASSERT_EQ(1u, Inside(channel).reportClient->recentStages().size());
    EXPECT_EQ(0, Inside(channel).reportClient->recentStages().front().type);
    ASSERT_TRUE(Inside(channel).peers.pool);
    ASSERT_TRUE(Inside(channel).peers.schedule);

    Inside(channel).traffic.addReceivedBytes(*Inside(channel).reportClient, 1, 0, 100, false);
    channel->Close();
    EXPECT_EQ(-1, Inside(channel).peers.stateSlotIndex);
    EXPECT_EQ(nullptr, environment.FindChannelSlotByUrl(kUrl));
    EXPECT_FALSE(Inside(channel).peers.pool);
    // The close sent what was counted: a new period starts from zero.
    EXPECT_EQ(0, Inside(channel).traffic.figures().downloadSizeFromCdn);
}

TEST_F(ChannelTest, ChannelsBeyondTheSlotsPlayWithoutOne) {
    std::vector<std::shared_ptr<TestChannel>> channels;
    for (int i = 0; i <= core::supernode::Enviroment::kChannelSlotCount; ++i) {
        channels.push_back(Make(Channel::kKindVod, "http://cdn.test/" + std::to_string(i)));
        ASSERT_TRUE(channels.back()->Open());
    }
    auto& extra = channels.back();
    EXPECT_EQ(-1, Inside(extra).peers.stateSlotIndex);
    core::supernode::ChannelStateSlot* first = environment.GetChannelSlot(0);
    MetaDataTestAccess(Inside(channels[0]).meta).header.totalDuration = 42000;
    channels[0]->UpdateStateDurations();
    MetaDataTestAccess(Inside(extra).meta).header.totalDuration = 99000;
    extra->UpdateStateDurations();  // writes nowhere
    EXPECT_EQ(42000, first->totalDuration());
    extra->Close();
    EXPECT_EQ(Inside(channels[0]).peers.stateSlotIndex, 0);
    EXPECT_EQ(first, environment.FindChannelSlotByUrl("http://cdn.test/0"));

    channels[5]->Close();  // a freed slot goes to the next channel
    auto late = Make(Channel::kKindVod, "http://cdn.test/late");
    ASSERT_TRUE(late->Open());
    EXPECT_EQ(5, Inside(late).peers.stateSlotIndex);
    for (auto& channel : channels) channel->Close();
    late->Close();
}

TEST_F(ChannelTest, PlayParametersInSecondsBecomeMilliseconds) {
    json::Value params(json::objectValue);
    params["playpos"] = 12.5;
    params["skippos"] = "3";
    params["skipduration"] = 1.25;
    params["taskid"] = "task-9";
    params["icp"] = 4;
    auto channel = Opened(params);
    EXPECT_EQ(12500, Inside(channel).params.playerInitialPosition);
    EXPECT_EQ(3000, Inside(channel).params.playerSkipPosition);
    EXPECT_EQ(1250, Inside(channel).params.playerSkipDuration);
    EXPECT_EQ("task-9", Inside(channel).params.taskid);
    EXPECT_EQ("task-9", Inside(channel).meta.GetOrigin().taskId);
    EXPECT_EQ(4, Inside(channel).params.icpCode);
    channel->Close();
}

TEST_F(ChannelTest, OverloadProtection) {
    json::Value off(json::objectValue);
    off["overLoadProtect"] = 0;
    auto channel = Opened(off);
    EXPECT_FALSE(Inside(channel).params.overloadProtectEnabled);

    json::Value on(json::objectValue);
    on["overLoadProtect"] = 5;
    channel->SetParams(on, json::Value(), {});
    ASSERT_TRUE(channel->Open());
    EXPECT_TRUE(Inside(channel).params.overloadProtectEnabled);
    EXPECT_EQ(5, Inside(channel).params.overloadProtectValue);
    channel->SetParams(json::Value(json::objectValue), json::Value(), {});
    EXPECT_EQ(2, Inside(channel).params.overloadProtectValue);
    channel->Close();
}

TEST_F(ChannelTest, CloseRemovesSegmentBlocksExceptForDownloads) {
    auto bucket = std::make_shared<core::storage::MemoryBucket>();
    ASSERT_TRUE(bucket->Open());
    for (const int32_t kind : {Channel::kKindVod, Channel::kKindDownload}) {
        auto channel = Make(kind);
        channel->bucket = bucket;
        ASSERT_TRUE(channel->Open());
        AddSegments(*channel, 2);
        const std::string key = Inside(channel).meta.MakeSegmentKey(101);
        ASSERT_TRUE(bucket->Write(key, 0, "data", 4));
        channel->Close();
        EXPECT_TRUE(Inside(channel).meta.segments.empty());
        EXPECT_EQ(kind == Channel::kKindDownload, bucket->Exists(key)) << kind;
        bucket->Remove(key);
    }
}

TEST_F(ChannelTest, ActivateReopensPeerToPeerOnlyWhenAllowed) {
    auto channel = Opened(json::Value(json::objectValue));
    Inside(channel).meta.SetP2pGroupId("group");
    EXPECT_FALSE(channel->Activate(true));  // the selector has not answered
    Edit(*Inside(channel).peers.pool).selectorTime = Now();
    channel->Pause();
    EXPECT_FALSE(channel->Activate(true));
    EXPECT_FALSE(channel->IsP2pOpen());
    channel->Resume();
    EXPECT_FALSE(channel->Activate(false));
    environment.SetNetworkType(2);  // mobile
    EXPECT_FALSE(channel->Activate(true));
    environment.SetNetworkType(3);
    const int64_t before = Inside(channel).open.activeTime;
    probe->Advance(10);
    EXPECT_TRUE(channel->Activate(true));
    EXPECT_TRUE(channel->IsP2pOpen());
    EXPECT_GT(Inside(channel).open.activeTime, before);
    EXPECT_FALSE(channel->Activate(true));  // already open
    channel->Close();
}

TEST_F(ChannelTest, PauseReleasesBusyStablePeersAndDropsPeerToPeer) {
    FakeTransport cdn(io, 1);
    auto session = std::make_shared<FakeSession>(&cdn);
    auto channel = Opened(json::Value(json::objectValue));
    AddSegments(*channel, 1);
    auto peer = std::make_shared<Peer>();
    peer->setSession(session);
    peer->setPendingRequestCount(3);
    PeerTestAccess(*peer).totalReceiveResponses = 4;
    peer->setTotalSendRequests(9);
    Inside(channel).peers.stablePeers.push_back(peer);
    Inside(channel).peers.otherPeers.push_back(std::make_shared<Peer>());
    core::supernode::MetaPiece piece;
    piece.receivePeer = peer->serialNumber();
    piece.receiveByStable = true;
    piece.receiveStartTime = Now();
    Inside(channel).meta.segments[0].pieces.push_back(piece);
    Inside(channel).meta.SetP2pGroupId("group");
    Edit(*Inside(channel).peers.pool).selectorTime = Now();
    Inside(channel).peers.pool->OpenP2pManagers();

    channel->Pause();
    EXPECT_TRUE(Inside(channel).peers.paused);
    const core::supernode::MetaPiece& released = Inside(channel).meta.segments[0].pieces[0];
    EXPECT_FALSE(released.receiveByStable);
    EXPECT_EQ(0, released.receiveStartTime);
    EXPECT_EQ(0, peer->pendingRequestCount());
    EXPECT_EQ(4, peer->totalSendRequests());
    ASSERT_EQ(1u, session->sent.size());
    EXPECT_EQ(-1, session->sent[0].requests.at(0).pieceId);
    EXPECT_TRUE(Inside(channel).peers.otherPeers.empty());
    EXPECT_FALSE(channel->IsP2pOpen());

    channel->Resume();
    EXPECT_FALSE(Inside(channel).peers.paused);
    io.poll();
    EXPECT_EQ(1, channel->scheduleRuns);
    channel->Close();
}

TEST_F(ChannelTest, TimerOfZeroFiresAfterAMillisecond) {
    auto channel = Make();
    const auto start = std::chrono::steady_clock::now();
    channel->StartTimer(Channel::kRequestTimer, Inside(channel).requestTimer, 0);
    io.runFor(std::chrono::seconds(2));
    ASSERT_EQ(1u, channel->timerCalls.size());
    EXPECT_EQ(0, channel->timerCalls[0]);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
}

TEST_F(ChannelTest, StateSlotFiguresFollowTheCompletedRun) {
    auto channel = Opened(json::Value(json::objectValue));
    channel->UpdateStateDurations();
    EXPECT_EQ(0.0, Inside(channel).stats.downloadedPercent);  // no total duration yet

    AddSegments(*channel, 12);
    Edit(Inside(channel).context).tuning.p2pUrgentSize = 10;  // 15 s on Wi-Fi
    for (int i = 2; i < 5; ++i) Inside(channel).meta.segments[i].completedTime = Now();
    channel->SetPlayerSegment(true, 102);
    channel->UpdateStateDurations();
    core::supernode::ChannelStateSlot& slot = *environment.GetChannelSlot(Inside(channel).peers.stateSlotIndex);
    EXPECT_EQ(50000, slot.downloadedDuration());
    EXPECT_EQ(120000, slot.totalDuration());
    EXPECT_NEAR(100.0 * 50000 / 120000, slot.downloadedPercent(), 1e-9);
    EXPECT_EQ(30000, slot.downloadedDurationFromUrgent());
    EXPECT_EQ(20000, slot.canBufferedLength());  // two segments reach 15 s

    Inside(channel).stats.urgentReceiveSpeed = 777;
    Inside(channel).stats.lastReceiveSpeed = 555;
    channel->UpdateStateRates();
    EXPECT_EQ(777, slot.urgentReceiveSpeed());
    EXPECT_EQ(555, slot.lastReceiveSpeed());
    EXPECT_EQ(&Inside(channel).meta.segments[3], channel->FindSegmentByTime(35000));
    channel->Close();
}

TEST_F(ChannelTest, UrgentWindowStretchesOverLongSegments) {
    auto channel = Make();
    AddSegments(*channel, 3);
    Edit(Inside(channel).context).tuning.p2pUrgentSize = 5;
    channel->SetPlayerSegment(true, 100);
    EXPECT_EQ(20000, channel->GetUrgentDuration(1500));  // 7.5 s fits in one 10 s segment
    EXPECT_EQ(15000, channel->GetUrgentDuration(3000));
    channel->SetPlayerSegment(true, 102);  // no next segment
    EXPECT_EQ(7500, channel->GetUrgentDuration(1500));
}

TEST_F(ChannelTest, PlayerFlushIntervals) {
    auto channel = Make();
    channel->OnPlayerFlush(1000);
    EXPECT_EQ(0, Inside(channel).player.playerFlushInterval);
    channel->OnPlayerFlush(4000);
    channel->OnPlayerFlush(5000);
    EXPECT_EQ(1000, Inside(channel).player.playerFlushInterval);
    EXPECT_EQ(3000, Inside(channel).player.playerFlushMaxInterval);
}

}  // namespace
}  // namespace logic::base::testing
