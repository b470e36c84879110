#include "engine/logic/live/Channel.h"

#include <vector>

#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/logic/live/LiveChannelTestAccess.h"
#include "tests/engine/logic/vod/VodTestSupport.h"

namespace logic::testing {
namespace {

// One live channel with ten 10-s segments of three 1000-byte pieces.
class LiveScheduleTest : public KindTest<live::Channel> {
protected:
    void SetUp() override {
        KindTest::SetUp();
        channel = Make("http://127.0.0.1:9/live.m3u8?stream_id=s");
        AddSegments(*channel, 10);
    }
    void CompleteBefore(int64_t segmentId) {
        for (auto& segment : Inside(channel).meta.segments) {
            if (segment.id >= segmentId) continue;
            segment.completedTime = 1;
            for (auto& piece : segment.pieces) piece.completedTime = 1;
        }
    }

    // A CDN peer and another peer holding pieces 0 to held - 1, the player
    // at the first segment, and one full cycle.
    void PlayWithPeerHolding(int64_t held) {
        cdn = AddPeer(*channel, true);
        other = AddPeer(*channel, false);
        for (int64_t id = 0; id < held; ++id) other->SetHas(0, id, true);
        channel->SetPlayerSegment(true, 100);
        probe->Advance(1000);
        channel->RunSchedule(false);
    }

    // With the CDN idle, advances the clock, runs a full cycle and returns
    // the ids of the pieces the CDN was asked for in it.
    std::vector<int64_t> CdnAskedAfter(int64_t microseconds) {
        cdn->setPendingRequestCount(0);
        const size_t before = SessionOf(cdn).sent.size();
        probe->Advance(microseconds);
        channel->RunSchedule(false);
        std::vector<int64_t> ids;
        for (size_t i = before; i < SessionOf(cdn).sent.size(); ++i) {
            for (const auto& request : SessionOf(cdn).sent[i].requests) ids.push_back(request.pieceId);
        }
        return ids;
    }
    // The other peer answers without the piece.
    void Decline(int64_t pieceId) {
        protocol::base::Message declined;
        declined.responses.emplace_back().pieceId = pieceId;
        channel->OnPieceResponse(Now(), other, declined);
    }

    std::shared_ptr<WithBucket<live::Channel>> channel;
    std::shared_ptr<base::Peer> cdn;
    std::shared_ptr<base::Peer> other;
};

TEST_F(LiveScheduleTest, PausedCycleChangesNothing) {
    auto peer = AddPeer(*channel, true);
    Inside(channel).peers.paused = true;
    channel->RunSchedule(false);
    EXPECT_EQ(0, Inside(channel).player.scheduleTime);
    EXPECT_EQ(-1, Inside(channel).player.urgentIndex);
    EXPECT_TRUE(SessionOf(peer).sent.empty());
}

TEST_F(LiveScheduleTest, WithoutUrgentSegmentThePassesStartAtTheFirst) {
    auto peer = AddPeer(*channel, true);
    channel->RunSchedule(false);
    EXPECT_EQ(0, Inside(channel).player.urgentIndex);
    ASSERT_EQ(1u, SessionOf(peer).sent.size());  // one segment per cycle for the stable peer
    EXPECT_EQ(100, SessionOf(peer).sent[0].requests[0].segmentId);
    EXPECT_TRUE(SessionOf(peer).sent[0].requests[0].urgent);
    EXPECT_EQ(101, channel->GetLive().randomFetchCursor);  // the pass visited the 15-s budget
    EXPECT_EQ(Inside(channel).player.scheduleTime, Inside(channel).player.fullScheduleTime);
    EXPECT_EQ(-1, Inside(channel).meta.urgentSegmentId);
}

TEST_F(LiveScheduleTest, ShareOnlyCycleLeavesTheCdnAlone) {
    auto stable = AddPeer(*channel, true);
    auto other = AddPeer(*channel, false);
    for (int64_t id = 0; id < 30; ++id) other->SetHas(0, id, true);
    channel->SetPlayerSegment(true, 100);
    probe->Advance(1000);
    channel->RunSchedule(true);
    EXPECT_TRUE(SessionOf(stable).sent.empty());
    EXPECT_EQ(0, Inside(channel).player.fullScheduleTime);
    EXPECT_GT(Inside(channel).player.scheduleTime, 0);
    EXPECT_EQ(1, Inside(channel).player.otherPeerRequestCount);  // the urgent window is incomplete: one at a time
    EXPECT_FALSE(SessionOf(other).sent.at(0).requests.at(0).urgent);
}

TEST_F(LiveScheduleTest, RandomFetchTakesTheLowRanksOfNewSegments) {
    CompleteBefore(102);
    auto first = AddPeer(*channel, true);
    auto second = AddPeer(*channel, true);
    AddPeer(*channel, false);  // holds nothing
    channel->SetPlayerSegment(true, 100);
    // Segment 104: rank 5 on its middle piece; the TN piece in front travels with it.
    Inside(channel).meta.segments[4].pieces[1].randomRank = 5;
    // Segment 105: a PN piece right after a fetched TN piece comes too.
    Inside(channel).meta.segments[5].pieces[0].randomRank = 3;
    Inside(channel).meta.segments[5].pieces[1].type = core::supernode::MetaPiece::kTypePn;
    Inside(channel).player.urgentIncompleteCount = 0;
    LiveInside(channel).live.randomFetchCursor = 103;
    EXPECT_EQ(4, channel->RandomFetch(2));
    // One message per segment, each to the next idle stable peer.
    ASSERT_EQ(1u, SessionOf(first).sent.size());
    ASSERT_EQ(2u, SessionOf(first).sent[0].requests.size());
    EXPECT_EQ(104, SessionOf(first).sent[0].requests[0].segmentId);
    EXPECT_FALSE(SessionOf(first).sent[0].requests[0].urgent);
    EXPECT_TRUE(Inside(channel).meta.segments[4].pieces[0].receiveByStable);
    ASSERT_EQ(1u, SessionOf(second).sent.size());
    ASSERT_EQ(2u, SessionOf(second).sent[0].requests.size());
    EXPECT_EQ(core::supernode::MetaPiece::kTypePn, SessionOf(second).sent[0].requests[1].pieceType);
    EXPECT_EQ(105, channel->GetLive().randomFetchCursor);

    // Segments already passed are not looked at again, whatever they miss.
    first->setPendingRequestCount(0);
    second->setPendingRequestCount(0);
    Inside(channel).meta.segments[4].pieces[2].randomRank = 0;
    Inside(channel).meta.segments[6].pieces[2].randomRank = 0;
    EXPECT_EQ(2, channel->RandomFetch(2));  // piece 2 and the TN piece in front of it
    EXPECT_EQ(106, SessionOf(first).sent.back().requests.at(0).segmentId);

    first->setPendingRequestCount(0);
    Edit(Inside(channel).context).tuning.p2pFetchRate = 0;
    LiveInside(channel).live.randomFetchCursor = 0;
    EXPECT_EQ(0, channel->RandomFetch(2));
}

TEST_F(LiveScheduleTest, NoOtherPeersNoRandomFetch) {
    CompleteBefore(103);
    auto stable = AddPeer(*channel, true);
    for (auto& segment : Inside(channel).meta.segments) segment.pieces[0].randomRank = 0;
    channel->SetPlayerSegment(true, 100);
    channel->RunSchedule(false);
    EXPECT_TRUE(SessionOf(stable).sent.empty());
    EXPECT_EQ(0, Inside(channel).player.otherPeerRequestCount);
}

// The first segment's pieces are held by a peer: they are asked from it one
// at a time, and the CDN takes each one only when the player is about to
// need it (its share of the window's media time has passed) without the
// peer having delivered it. The next segment no peer holds goes to the CDN
// at once.
TEST_F(LiveScheduleTest, HeldPiecesGoToPeersFirstAndToTheCdnWhenTheirTimeIsUp) {
    PlayWithPeerHolding(3);
    ASSERT_EQ(1u, SessionOf(other).sent.size());
    EXPECT_EQ(0, SessionOf(other).sent[0].requests.at(0).pieceId);
    EXPECT_FALSE(SessionOf(other).sent[0].requests[0].urgent);
    ASSERT_EQ(1u, SessionOf(cdn).sent.size());
    ASSERT_EQ(3u, SessionOf(cdn).sent[0].requests.size());
    for (const auto& request : SessionOf(cdn).sent[0].requests) EXPECT_EQ(101, request.segmentId);

    // Each piece carries a third of a 10-s segment: the first is due after
    // 3.3 s, the others after 6.7 s and 10 s.
    EXPECT_TRUE(CdnAskedAfter(3000000).empty());
    EXPECT_EQ(std::vector<int64_t>{0}, CdnAskedAfter(1000000));
    EXPECT_TRUE(SessionOf(cdn).sent.back().requests[0].urgent);
    Inside(channel).meta.segments[0].pieces[0].completedTime = Now();  // the CDN delivered it
    EXPECT_TRUE(CdnAskedAfter(2000000).empty());
    EXPECT_EQ(std::vector<int64_t>{1}, CdnAskedAfter(1000000));
    EXPECT_EQ(1u, SessionOf(other).sent.size());  // one piece at a time per peer
}

// The rest of a segment a peer holds part of is most likely on its way to
// that peer: the CDN waits half a second for it. A piece the peer answers
// without goes to the CDN at once once no peer holds any of the segment.
TEST_F(LiveScheduleTest, PiecesOnTheirWayToAPeerWaitBrieflyAndDeclinedOnesNotAtAll) {
    PlayWithPeerHolding(1);
    ASSERT_EQ(1u, SessionOf(other).sent.size());
    EXPECT_EQ(0, SessionOf(other).sent[0].requests.at(0).pieceId);
    ASSERT_EQ(1u, SessionOf(cdn).sent.size());
    EXPECT_EQ(101, SessionOf(cdn).sent[0].requests.at(0).segmentId);  // no peer has any of it

    EXPECT_TRUE(CdnAskedAfter(400000).empty());
    EXPECT_EQ((std::vector<int64_t>{1, 2}), CdnAskedAfter(200000));
    Decline(0);
    EXPECT_EQ(std::vector<int64_t>{0}, CdnAskedAfter(0));
}

// A peer that declines a piece is free for the next one it holds; the
// declined piece waits no longer than half a second for the CDN, not until
// the player needs it.
TEST_F(LiveScheduleTest, DeclinedPieceGoesToTheCdnWithinHalfASecond) {
    PlayWithPeerHolding(6);
    ASSERT_EQ(1u, SessionOf(other).sent.size());
    EXPECT_TRUE(SessionOf(cdn).sent.empty());  // both segments of the window are held by the peer

    Decline(0);
    EXPECT_TRUE(CdnAskedAfter(0).empty());
    ASSERT_EQ(2u, SessionOf(other).sent.size());
    EXPECT_EQ(1, SessionOf(other).sent[1].requests.at(0).pieceId);
    EXPECT_EQ(std::vector<int64_t>{0}, CdnAskedAfter(vod::SchedulePasses::kPeerAnswerTime));
}

// New pieces are announced to every peer as soon as the ranges change, at
// most every 200 ms; unchanged ranges are not sent again.
TEST_F(LiveScheduleTest, ChangedRangesAreAnnouncedPromptly) {
    auto first = AddPeer(*channel, false);
    auto second = AddPeer(*channel, false);
    auto& ranges = Inside(channel).peers.rangesMessage.ranges;
    const auto announced = [&] { return SessionOf(first).sent.size() + SessionOf(second).sent.size(); };
    const auto announce = [&](int32_t count, int64_t after) {
        ranges = {protocol::base::Message::Range{0, count, 0}};
        probe->Advance(after);
        channel->RunSchedule(true);
    };
    announce(1, 1000);
    ASSERT_EQ(2u, announced());
    EXPECT_EQ(1, SessionOf(second).sent[0].ranges.at(0).count);
    announce(1, 1000000);
    EXPECT_EQ(2u, announced());  // nothing new
    announce(2, 0);
    EXPECT_EQ(4u, announced());
    announce(3, 100000);
    EXPECT_EQ(4u, announced());  // within 200 ms of the last
    announce(3, 100000);
    ASSERT_EQ(6u, announced());
    EXPECT_EQ(3, SessionOf(first).sent.back().ranges.at(0).count);
}

}  // namespace
}  // namespace logic::testing
