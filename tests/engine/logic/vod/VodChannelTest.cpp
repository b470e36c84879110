#include "engine/logic/vod/Channel.h"

#include <functional>
#include <set>

#include "engine/core/json/Value.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/protocol/base/Pool.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/HttpDownloaderTestAccess.h"
#include "tests/engine/logic/vod/VodTestSupport.h"
#include "tests/support/TestSupport.h"

namespace logic::testing {
namespace {

using TestVod = WithBucket<vod::Channel>;

class VodChannelTest : public KindTest<vod::Channel> {
protected:
    std::shared_ptr<TestVod> Make(const std::string& url = kUrl) { return KindTest::Make(url); }
    std::shared_ptr<TestVod> WithSegments(int count, int pieces = 3, int32_t pieceSize = 1000) {
        auto channel = Make();
        AddSegments(*channel, count, pieces, pieceSize);
        return channel;
    }
    // Ten segments; the play parameters skip from segment 102 to 106.
    std::shared_ptr<TestVod> WithSkip() {
        auto channel = WithSegments(10);
        Inside(channel).params.playerSkipPosition = 20000;
        Inside(channel).player.playerSkipBeginSegmentId = 102;
        Inside(channel).player.playerSkipEndSegmentId = 106;
        Inside(channel).player.playerSkipInitSegmentId = 100;
        return channel;
    }

    static constexpr const char* kUrl = "http://127.0.0.1:9/vod/a.m3u8";
    static constexpr const char* kPlayUrl = "http://127.0.0.1:9/vod/play";
};

TEST_F(VodChannelTest, MediaTypeChoosesRedirectMode) {
    struct Case {
        const char* mediatype;
        const char* ext;
        const char* vtype;
        bool redirect;
    };
    for (const Case c : {Case{"mp4", "m3u8", "27", true}, Case{"", "", "27", false}, Case{"", "", "28", false},
                         Case{"", "", "59", true}, Case{"", "m3u8", "59", false}, Case{"", "", "92", true},
                         Case{"", "", "123", true}, Case{"", "", "124", false}, Case{"", "", "", false}}) {
        auto channel = Make();
        json::Value params(json::objectValue);
        if (*c.mediatype) params["mediatype"] = c.mediatype;
        if (*c.ext) params["ext"] = c.ext;
        Inside(channel).params.playParams = params;
        if (*c.vtype) Inside(channel).playUrl.query["vtype"] = c.vtype;
        channel->AnalyseMediaType();
        EXPECT_EQ(c.redirect, Inside(channel).params.redirectMode) << c.mediatype << "/" << c.ext << "/" << c.vtype;
        if (*c.mediatype) {
            EXPECT_EQ("no", Inside(channel).playUrl.query["tss"]);
        }
    }
}

TEST_F(VodChannelTest, OpenWritesTheSchedulerParameters) {
    struct Case {
        const char* query;
        const char* tss;
        const char* m3v;
    };
    for (const Case c :
         {Case{"?tss=ios&m3v=0", "ios", "1"}, Case{"?tss=no&m3v=2", "tvts", "2"}, Case{"?vtype=59", "no", ""}}) {
        auto channel = Make(std::string(kPlayUrl) + c.query);
        ASSERT_TRUE(channel->Open());
        ASSERT_FALSE(Inside(channel).params.directMetaMode);
        EXPECT_EQ("1", Inside(channel).playUrl.query["format"]);
        EXPECT_EQ(environment.GetSettings().defaultGslbExpect, Inside(channel).playUrl.query["expect"]);
        EXPECT_EQ(c.tss, Inside(channel).playUrl.query["tss"]) << c.query;
        EXPECT_EQ(c.m3v, Inside(channel).playUrl.query["m3v"]) << c.query;
        EXPECT_NE(std::string::npos, Inside(channel).open.gslbRequestUrl.find(std::string("tss=") + c.tss));
    }
}

TEST_F(VodChannelTest, DirectPlaylistSkipsTheScheduler) {
    auto channel = Make(std::string(kUrl) + "?m3v=0");
    ASSERT_TRUE(channel->Open());
    ASSERT_TRUE(Inside(channel).params.directMetaMode);
    EXPECT_EQ(200, Inside(channel).open.attempts.gslbServerResponseCode);
    EXPECT_EQ(0, Inside(channel).open.attempts.gslbServerErrorCode);
    EXPECT_EQ("http://127.0.0.1:7109/recommend?format=1", Inside(channel).open.gslbEncryptUrl);
    EXPECT_EQ("http://127.0.0.1:9/vod/a.m3u8?m3v=1", Inside(channel).meta.GetOrigin().metaUrl);
    ASSERT_EQ(1u, Inside(channel).context.GetGeo().gslbReply["nodelist"].size());
    EXPECT_TRUE(!Inside(channel).open.download || Inside(channel).open.download->Tag() != base::Channel::kGslbTag);
    json::Value request(json::objectValue);
    request["gslb"] = true;
    json::Value state(json::objectValue);
    channel->StateToJson(request, state);
    EXPECT_EQ(200, state["gslbServerResponseCode"].asInt());
}

TEST_F(VodChannelTest, PlaylistReplyStartsTheCycleAndAnswersThePlayer) {
    auto channel = Make(kPlayUrl);
    ASSERT_TRUE(channel->Open());
    auto download = std::make_shared<core::supernode::HttpDownloader>(io, channel.get());
    download->SetLogLabels(base::Channel::kMetaTag);
    Edit(*download).target.url = "http://localhost:9/vod/a.m3u8";
    Edit(*download).response.succeeded = true;
    Edit(*download).response.responseCode = 200;
    Edit(*download).response.responseBody =
        testsupport::readFile(testsupport::sourceDir() / "testdata/engine/vod.m3u8");
    Inside(channel).open.download = download;
    channel->HandleHttpComplete(download.get());
    ASSERT_TRUE(Inside(channel).reply.replied);
    EXPECT_EQ(200, Inside(channel).reply.metaResponseCode);
    EXPECT_NE(std::string::npos, Inside(channel).reply.metaResponseBody.find("#EXT-X-ENDLIST"));
    EXPECT_FALSE(Inside(channel).meta.segments.empty());
    EXPECT_TRUE(Inside(channel).peers.pool && Inside(channel).peers.pool->IsInitialized());
}

TEST_F(VodChannelTest, PlayerJumpsRebaseAndNextSegmentsFollowTime) {
    auto channel = WithSegments(10);
    channel->SetPlayerSegment(true, 100);
    EXPECT_EQ(100, Inside(channel).player.urgentSegmentId);
    channel->SetPlayerSegment(true, 101);  // the next one: no re-base
    EXPECT_EQ(100, Inside(channel).player.urgentSegmentId);
    channel->SetPlayerSegment(false, Inside(channel).player.urgentSegmentId);  // a cycle lets it follow the player
    EXPECT_EQ(101, Inside(channel).player.urgentSegmentId);
    channel->SetPlayerSegment(true, 104);  // three ahead
    EXPECT_EQ(104, Inside(channel).player.urgentSegmentId);
    EXPECT_EQ(104, channel->lastPlayerSegmentId);
    EXPECT_EQ(40000, channel->urgentSegmentTime);
    probe->Advance(3600000000);  // an hour later it still stays with the player
    channel->SetPlayerSegment(false, Inside(channel).player.urgentSegmentId);
    EXPECT_EQ(104, Inside(channel).player.urgentSegmentId);
    channel->SetPlayerSegment(true, 102);  // back: re-base
    EXPECT_EQ(102, Inside(channel).player.urgentSegmentId);
    channel->SetPlayerSegment(true, 999);  // unknown: ignored
    EXPECT_EQ(102, Inside(channel).player.urgentSegmentId);
}

TEST_F(VodChannelTest, UrgentSegmentAdvancesAtMostAMinuteAhead) {
    auto channel = WithSegments(20);
    channel->SetPlayerSegment(true, 100);
    Inside(channel).player.playerSegmentId = channel->lastPlayerSegmentId = 119;
    channel->SetPlayerSegment(false, 100);
    EXPECT_EQ(106, Inside(channel).player.urgentSegmentId);  // 60 s of 10-s segments past the re-base
    probe->Advance(30000000);
    channel->SetPlayerSegment(false, Inside(channel).player.urgentSegmentId);
    EXPECT_EQ(109, Inside(channel).player.urgentSegmentId);
}

TEST_F(VodChannelTest, AppliedSkipIgnoresTheSkippedSegments) {
    auto channel = WithSkip();
    for (auto& segment : Inside(channel).meta.segments) {
        if (segment.id < 102) segment.completedTime = 1;
    }
    channel->RunSchedule(false);
    EXPECT_TRUE(Inside(channel).player.skipDone);
    EXPECT_EQ(106, Inside(channel).player.urgentSegmentId);
    channel->SetPlayerSegment(true, 103);
    EXPECT_EQ(106, Inside(channel).player.urgentSegmentId);
    Inside(channel).player.playerBufferSkipped = true;
    channel->SetPlayerSegment(true, 103);
    EXPECT_EQ(103, Inside(channel).player.urgentSegmentId);
}

TEST_F(VodChannelTest, SkipWaitsForTheSegmentsBeforeIt) {
    auto channel = WithSkip();
    channel->RunSchedule(false);
    EXPECT_FALSE(Inside(channel).player.skipDone);
}

TEST_F(VodChannelTest, SeekFindsTheSegmentOrLeavesAllAlone) {
    auto channel = WithSegments(5);
    channel->SetPlayerSegment(true, 101);
    EXPECT_EQ(-1, channel->Seek(50001));
    EXPECT_EQ(101, Inside(channel).player.urgentSegmentId);
    EXPECT_EQ(103, channel->Seek(35000));
    EXPECT_EQ(103, Inside(channel).player.urgentSegmentId);
    EXPECT_EQ(3, Inside(channel).player.urgentIndex);
    EXPECT_EQ(30, Inside(channel).context.PlayingPosition());
}

TEST_F(VodChannelTest, InitialPositionPicksTheUrgentSegment) {
    auto channel = WithSegments(5);
    Inside(channel).peers.pool.reset();
    Inside(channel).params.playerInitialPosition = 25000;
    ASSERT_TRUE(channel->StartSchedule());
    EXPECT_EQ(102, Inside(channel).player.urgentSegmentId);
    EXPECT_NE(std::string::npos, Inside(channel).meta.playerM3u8.find("#EXT-X-ENDLIST"));
}

TEST_F(VodChannelTest, OneStablePeerGetsAtMostFiftyRequests) {
    auto channel = WithSegments(2, 60, 0);  // pieces of unknown size
    auto first = AddPeer(*channel, true);
    auto second = AddPeer(*channel, true);
    channel->SetPlayerSegment(true, 100);
    channel->RunSchedule(false);
    ASSERT_EQ(1u, SessionOf(first).sent.size());
    EXPECT_EQ(50u, SessionOf(first).sent[0].requests.size());
    for (const auto& request : SessionOf(first).sent[0].requests) {
        EXPECT_TRUE(request.urgent);
        EXPECT_EQ(100, request.segmentId);
    }
    EXPECT_EQ(50, first->pendingRequestCount());
    EXPECT_EQ(100, first->firstPendingSegmentId());
    EXPECT_TRUE(SessionOf(second).sent.empty());

    // The next cycle meets a piece still in flight: the idle peer gets nothing.
    channel->RunSchedule(false);
    EXPECT_TRUE(SessionOf(second).sent.empty());
    EXPECT_EQ(1u, SessionOf(first).sent.size());
}

TEST_F(VodChannelTest, LaterPiecesStartLaterByTheirMediaTime) {
    auto channel = WithSegments(1, 3, 100000);
    Inside(channel).meta.segments[0].duration = 6000;
    AddPeer(*channel, true);
    channel->SetPlayerSegment(true, 100);
    const int64_t now = Now();
    channel->RunSchedule(false);
    const auto& pieces = Inside(channel).meta.segments[0].pieces;
    EXPECT_EQ(now + 2000000, pieces[0].receiveStartTime);
    EXPECT_EQ(now + 4000000, pieces[1].receiveStartTime);
    EXPECT_EQ(now + 6000000, pieces[2].receiveStartTime);
    EXPECT_TRUE(pieces[2].receiveByStable);
}

TEST_F(VodChannelTest, StablePeerBusyAwayFromTheUrgentSegmentIsCalledBack) {
    auto channel = WithSegments(10);
    auto peer = AddPeer(*channel, true);
    channel->SetPlayerSegment(true, 105);
    channel->RunSchedule(false);
    ASSERT_EQ(105, peer->firstPendingSegmentId());
    const size_t before = SessionOf(peer).sent.size();  // one message per segment of the window
    channel->SetPlayerSegment(true, 100);
    channel->RunSchedule(false);
    // A clean request, then the urgent segment's pieces.
    ASSERT_LT(before + 1, SessionOf(peer).sent.size());
    EXPECT_EQ(-1, SessionOf(peer).sent[before].requests.at(0).pieceId);
    EXPECT_EQ(100, SessionOf(peer).sent[before + 1].requests.at(0).segmentId);
    EXPECT_EQ(100, peer->firstPendingSegmentId());
    EXPECT_EQ(0, Inside(channel).meta.segments[5].pieces[0].receivePeer);
}

// The player reads slice 101 while it arrives and then asks for 102: the
// download of 101 must go on, and whatever drops it puts 101 first again.
TEST_F(VodChannelTest, SegmentThePlayerWaitsForIsNeverLeftWithoutADownload) {
    const auto playerReads = [](base::Channel& channel, int64_t segmentId) {
        bool discontinuity = false;
        int64_t pieceIndex = -1;
        int64_t size = 0;
        std::string data;
        channel.ReadSegmentData(segmentId, segmentId, discontinuity, pieceIndex, size, data);
    };
    struct Drop {
        const char* name;
        std::function<void(TestVod&, const std::shared_ptr<base::Peer>&)> drop;
    };
    const std::vector<Drop> drops = {
        {"the urgent segment moves on", [](TestVod&, const std::shared_ptr<base::Peer>&) {}},
        {"the peer goes silent", [](TestVod&, const std::shared_ptr<base::Peer>& peer) { peer->setLastActiveTime(1); }},
        {"the pieces time out",
         [](TestVod& channel, const std::shared_ptr<base::Peer>&) {
             for (auto& piece : Inside(&channel).meta.segments[1].pieces) piece.receiveStartTime = 1;
         }},
        {"its session closes",
         [](TestVod& channel, const std::shared_ptr<base::Peer>& peer) {
             channel.ReleasePeerPieces(peer);
             Inside(&channel).peers.stablePeers.clear();
         }},
        {"the player seeks further on",
         [](TestVod& channel, const std::shared_ptr<base::Peer>&) { channel.Seek(45000); }},
    };
    for (const Drop& drop : drops) {
        SCOPED_TRACE(drop.name);
        auto channel = WithSegments(10);
        Edit(Inside(channel).context).tuning.p2pUrgentSize = 1;  // a window of one segment
        auto first = AddPeer(*channel, true);
        playerReads(*channel, 101);
        channel->RunSchedule(false);
        ASSERT_EQ(101, first->firstPendingSegmentId());
        // One piece of 101 has arrived; the player asks for the next slice.
        Inside(channel).meta.segments[1].pieces[0].completedTime = Now();
        first->setHighestReceivedSegmentId(101);
        playerReads(*channel, 102);
        drop.drop(*channel, first);
        auto second = AddPeer(*channel, true);
        channel->RunSchedule(false);
        ASSERT_GE(Inside(channel).player.urgentSegmentId, 102);

        std::set<int64_t> holders;
        for (const auto& piece : Inside(channel).meta.segments[1].pieces) {
            if (piece.completedTime == 0) holders.insert(piece.receivePeer);
        }
        EXPECT_EQ(1u, holders.size());
        EXPECT_EQ(0u, holders.count(0)) << "a piece of 101 is asked of nobody";
        const auto& asked = holders.count(second->serialNumber()) ? SessionOf(second) : SessionOf(first);
        ASSERT_FALSE(asked.sent.empty());
        bool sawClean = false;
        for (const auto& message : asked.sent) sawClean = sawClean || message.requests.at(0).pieceId == -1;
        if (holders.count(first->serialNumber())) {
            EXPECT_FALSE(sawClean) << "the download of 101 was cancelled";
        }
        if (holders.count(second->serialNumber())) {
            EXPECT_EQ(101, asked.sent.front().requests.at(0).segmentId);
        }

        // Once 101 is complete the wait for it is over.
        for (auto& piece : Inside(channel).meta.segments[1].pieces) piece.completedTime = Now();
        Inside(channel).meta.segments[1].completedTime = Now();
        EXPECT_EQ(102, channel->FrontSegmentId(Now()));
        EXPECT_EQ(0u, Inside(channel).player.awaitedSegments.count(101));
    }
}

TEST_F(VodChannelTest, OtherPeersNeverHoldMoreThanTheLimit) {
    auto channel = WithSegments(10);
    std::vector<std::shared_ptr<base::Peer>> others;
    for (int i = 0; i < 6; ++i) {
        auto peer = AddPeer(*channel, false);
        for (int64_t id = 0; id < 30; ++id) peer->SetHas(0, id, true);
        others.push_back(peer);
    }
    Edit(Inside(channel).context).tuning.p2pMaxParallelRequestPieces = 4;
    channel->SetPlayerSegment(true, 100);
    channel->RunSchedule(false);  // the urgent window is incomplete: one at a time
    EXPECT_EQ(1, Inside(channel).player.otherPeerRequestCount);
    for (auto& segment : Inside(channel).meta.segments) segment.completedTime = segment.id < 104 ? 1 : 0;
    channel->RunSchedule(false);
    EXPECT_LE(Inside(channel).player.otherPeerRequestCount, 4);
    EXPECT_EQ(Inside(channel).player.otherPeerRequestCount, channel->CountBusyOtherPeers());
    size_t sent = 0;
    for (auto& peer : others) {
        EXPECT_LE(RequestsSent(peer), 1u);
        sent += RequestsSent(peer);
    }
    EXPECT_EQ(4u, sent);
}

TEST_F(VodChannelTest, FarDownloadBeforeTheUrgentSegmentDoesNothing) {
    auto channel = WithSegments(10);
    auto peer = AddPeer(*channel, true);
    channel->SetPlayerSegment(true, 105);
    Inside(channel).player.urgentIndex = 5;
    channel->StartFarDownload(103);
    EXPECT_TRUE(SessionOf(peer).sent.empty());
    channel->StartFarDownload(108);
    ASSERT_EQ(1u, SessionOf(peer).sent.size());
    EXPECT_EQ(3u, SessionOf(peer).sent[0].requests.size());
    EXPECT_EQ(108, SessionOf(peer).sent[0].requests[0].segmentId);

    // Unless a player request still waits for that earlier segment.
    bool discontinuity = false;
    int64_t pieceIndex = -1;
    int64_t size = 0;
    std::string data;
    channel->ReadSegmentData(103, 103, discontinuity, pieceIndex, size, data);
    channel->SetPlayerSegment(true, 105);
    channel->CancelPeerRequests(Now(), false, peer);
    channel->StartFarDownload(103);
    EXPECT_EQ(103, SessionOf(peer).sent.back().requests.at(0).segmentId);
}

TEST_F(VodChannelTest, PausedCycleChangesNothing) {
    auto channel = WithSegments(3);
    auto peer = AddPeer(*channel, true);
    channel->SetPlayerSegment(true, 100);
    Inside(channel).peers.paused = true;
    channel->RunSchedule(false);
    EXPECT_EQ(0, Inside(channel).player.scheduleTime);
    EXPECT_TRUE(SessionOf(peer).sent.empty());
}

}  // namespace
}  // namespace logic::testing
