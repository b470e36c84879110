#include "engine/core/common/StringFormat.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/logic/live/Channel.h"
#include "tests/engine/core/supernode/HttpDownloaderTestAccess.h"
#include "tests/engine/logic/live/LiveChannelTestAccess.h"
#include "tests/engine/logic/vod/VodTestSupport.h"

namespace logic::testing {
namespace {

// An opened live channel holding segments 100 and 101 of program "p1"; the
// refresh replies are handed in as finished downloads.
class LiveRefreshTest : public KindTest<live::Channel> {
protected:
    void SetUp() override {
        KindTest::SetUp();
        channel = Make("http://127.0.0.1:9/live.m3u8?stream_id=s");
        ASSERT_TRUE(channel->Open());
        Inside(channel).meta.ParseM3u8(Playlist("p1", 100, 2), 0, true);
        Inside(channel).open.gslbLoadTime = Now();
        Inside(channel).open.gslbReloadInterval = 120000000;
    }

    // count 10-s segments from id first, one 1000-byte piece each.
    static std::string Playlist(const char* program, int first, int count) {
        std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-ZENTO-M3U8-TYPE:live\n";
        core::common::AppendFormat(text, "#EXT-ZENTO-PROGRAM-ID:%s\n", program);
        for (int id = first; id < first + count; ++id) {
            core::common::AppendFormat(text,
                                       "#EXT-ZENTO-SEGMENT-ID:%d\n#EXT-ZENTO-START-TIME:%d.0\n"
                                       "#ext-zento-cks:pn=%d,sz=1000,cks=1\n#EXTINF:10.000,\nseg%d.ts\n",
                                       id, 1000 + (id - 100) * 10, id, id);
        }
        return text;
    }
    // Hands the channel a finished refresh with this code and body.
    bool Reply(int32_t code, const std::string& body) {
        auto download = std::make_shared<core::supernode::HttpDownloader>(io, channel.get());
        download->SetLogLabels(live::Channel::kLiveMetaTag);
        auto answer = Edit(*download);
        answer.target.url = "http://127.0.0.1:9/live.m3u8";
        answer.response.succeeded = code > 0;
        answer.response.responseCode = code;
        answer.response.responseBody = body;
        answer.response.remoteAddress = "127.0.0.1:9";
        Inside(channel).open.download = download;
        return channel->HandleHttpComplete(download.get());
    }

    std::shared_ptr<WithBucket<live::Channel>> channel;
};

TEST_F(LiveRefreshTest, ReplyMergesNewSegmentsAndRewritesThePlaylist) {
    ASSERT_EQ(2u, Inside(channel).meta.segments.size());
    ASSERT_TRUE(Reply(200, Playlist("p1", 101, 3)));
    EXPECT_EQ(4u, Inside(channel).meta.segments.size());
    EXPECT_EQ(200, Inside(channel).open.attempts.metaServerResponseCode);
    EXPECT_EQ(1, Inside(channel).open.metaLoadCount);
    EXPECT_EQ("127.0.0.1:9", Inside(channel).context.GetConnections().metaServerIp);
    EXPECT_EQ(1030000, channel->GetLive().latestSegmentStartTime);
    EXPECT_EQ(Inside(channel).meta.playerM3u8, Inside(channel).reply.playlistReply);
    EXPECT_FALSE(Inside(channel).open.download);
    EXPECT_EQ(0, channel->GetLive().sourceSwitchCount);
}

TEST_F(LiveRefreshTest, FailedRefreshesSwitchTheSource) {
    struct Case {
        int32_t code;
        const char* body;
        int32_t metaCode;
    };
    int switches = 0;
    for (const Case c : {Case{404, "", 404}, Case{0, "", -1}, Case{200, "<html>busy</html>", 200}}) {
        ASSERT_TRUE(Reply(c.code, c.body));
        EXPECT_EQ(c.metaCode, Inside(channel).open.attempts.metaServerResponseCode) << c.code;
        EXPECT_EQ(++switches, channel->GetLive().sourceSwitchCount) << c.code;
        EXPECT_EQ(0, Inside(channel).open.metaLoadCount) << c.code;
    }
    EXPECT_EQ(701, Inside(channel).open.attempts.gslbServerResponseCode);  // the page that is no playlist
    EXPECT_EQ(2u, Inside(channel).meta.segments.size());
}

TEST_F(LiveRefreshTest, GroupChangeWaitsForThePlayerUpToTwoMinutes) {
    channel->SetPlayerSegment(true, 101);
    ASSERT_TRUE(Reply(200, Playlist("p2", 102, 2)));
    const std::string oldGroup = Inside(channel).meta.GetOrigin().p2pGroupId;
    EXPECT_GT(channel->GetLive().groupChangeTime, 0);
    probe->Advance(119000000);
    ASSERT_TRUE(Reply(200, Playlist("p2", 102, 2)));
    EXPECT_EQ(oldGroup, Inside(channel).meta.GetOrigin().p2pGroupId);
    probe->Advance(2000000);
    ASSERT_TRUE(Reply(200, Playlist("p2", 102, 3)));
    EXPECT_NE(oldGroup, Inside(channel).meta.GetOrigin().p2pGroupId);
    EXPECT_EQ(0, channel->GetLive().groupChangeTime);
    EXPECT_TRUE(Inside(channel).meta.segments.front().cdnOnly);  // the old program's segments
    EXPECT_EQ(3, Inside(channel).open.metaLoadCount);
}

TEST_F(LiveRefreshTest, LateRefreshCountsAsTimeoutAndAStaleSchedulerIsAskedAgain) {
    Inside(channel).peers.opened = true;
    Inside(channel).meta.SetMetaUrl("http://127.0.0.1:9/live.m3u8");
    channel->RefreshMeta();
    ASSERT_TRUE(Inside(channel).open.download);
    EXPECT_EQ(std::string(live::Channel::kLiveMetaTag), Inside(channel).open.download->Tag());
    EXPECT_EQ(channel->GetLive().liveMetaUrl, Inside(channel).open.download->GetTarget().url);
    channel->OnTimer(live::Channel::kLiveTimerId, &LiveInside(channel).liveTimer, 0);  // the refresh never came back
    EXPECT_EQ(0, Inside(channel).open.attempts.metaServerResponseCode);
    EXPECT_EQ(1, channel->GetLive().sourceSwitchCount);
    ASSERT_TRUE(Inside(channel).open.download);

    probe->Advance(121000000);
    channel->RefreshMeta();
    EXPECT_EQ(1, Inside(channel).open.gslbReloadTimes);
    EXPECT_EQ(2u, channel->GetLive().backupMeta.segments.size());
}

TEST_F(LiveRefreshTest, SchedulerReloadKeepsTheSegmentsOfTheSameProgram) {
    for (const char* program : {"p1", "p2"}) {
        Inside(channel).meta.ParseM3u8(Playlist("p1", 100, 2), 0, true);
        LiveInside(channel).live.backupMeta = Inside(channel).meta;
        Inside(channel).open.gslbReloadTimes = 1;
        Inside(channel).meta.ParseM3u8(Playlist(program, 101, 3), 0, true);
        Inside(channel).peers.pool.reset();
        ASSERT_TRUE(channel->StartSchedule());
        EXPECT_EQ(program == std::string("p1") ? 4u : 3u, Inside(channel).meta.segments.size()) << program;
        EXPECT_TRUE(channel->GetLive().backupMeta.segments.empty());
        EXPECT_EQ(Inside(channel).meta.segments.back().startTime, channel->GetLive().latestSegmentStartTime);
    }
}

}  // namespace
}  // namespace logic::testing
