#include "engine/logic/live/Channel.h"

#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/HttpDownloaderTestAccess.h"
#include "tests/engine/logic/live/LiveChannelTestAccess.h"
#include "tests/engine/logic/vod/VodTestSupport.h"
#include "tests/support/TestSupport.h"

namespace logic::testing {
namespace {

class LiveChannelTest : public KindTest<live::Channel> {
protected:
    std::shared_ptr<WithBucket<live::Channel>> Make(const std::string& url = kUrl) { return KindTest::Make(url); }

    static constexpr const char* kUrl = "http://127.0.0.1:9/live/a.m3u8?stream_id=cctv5";
};

TEST_F(LiveChannelTest, OpenWritesTheSchedulerParameters) {
    auto channel = Make(std::string(kUrl) + "&tss=ios&m3v=0&timeshift=0");
    ASSERT_TRUE(channel->Open());
    auto& query = Inside(channel).playUrl.query;
    EXPECT_EQ("ios", query["tss"]);
    EXPECT_EQ(environment.DefaultGslbM3v(), query["m3v"]);
    EXPECT_EQ("5", query["mslice"]);
    EXPECT_EQ("701", query["utp"]);
    EXPECT_EQ("1", query["format"]);
    EXPECT_EQ(0u, query.count("timeshift"));
    EXPECT_EQ(0, channel->GetLive().livePlayerShift);
    EXPECT_EQ("cctv5", channel->GetLive().liveStreamId);
    EXPECT_EQ("live:cctv5", Inside(channel).params.playerHistoryKey);
    EXPECT_EQ("liv", Inside(channel).context.GetSettings().playType);
    EXPECT_EQ(live::Channel::kLiveMaxSleepTime, Inside(channel).peers.maxSleepTime);

    auto shifted = Make(std::string(kUrl) + "&tss=no&timeshift=3600");
    ASSERT_TRUE(shifted->Open());
    EXPECT_EQ(environment.DefaultGslbTss(), Inside(shifted).playUrl.query["tss"]);
    EXPECT_EQ(3600, shifted->GetLive().livePlayerShift);
    EXPECT_EQ("3600", Inside(shifted).playUrl.query["timeshift"]);
}

TEST_F(LiveChannelTest, SchedulerReplySetsTheLiveClock) {
    struct Case {
        const char* reply;
        int32_t offset;
        int64_t keep;
    };
    for (const Case c : {Case{R"({"curtime":1000000,"starttime":900000})", 0, 120},
                         Case{R"({"curtime":1000000,"livesftime":300})", 180, 270},
                         Case{R"({"curtime":1000000,"livesftime":"120"})", 120, 210}}) {
        auto channel = Make();
        ASSERT_TRUE(channel->Open());
        LiveInside(channel).live.livePlayMaxTimeLength = 200;
        Inside(channel).meta.SetMetaUrl("http://127.0.0.1:9/live/a.m3u8");
        json::Reader().parse(c.reply, Edit(Inside(channel).context).geo.gslbReply, false);
        channel->RequestMeta();
        EXPECT_EQ(c.offset, channel->GetLive().livePlayOffset) << c.reply;
        EXPECT_EQ(c.keep, channel->GetLive().livePlayMaxTimeLength) << c.reply;
        EXPECT_EQ(1000000 - c.offset, channel->GetLive().liveAbTimeShift) << c.reply;
        EXPECT_EQ(1000010, channel->GetLive().liveCurrentTime) << c.reply;
        ASSERT_TRUE(Inside(channel).open.download);
        EXPECT_EQ(std::string(live::Channel::kMetaTag), Inside(channel).open.download->Tag());
        EXPECT_NE(std::string::npos, Inside(channel).open.download->GetTarget().url.find(
                                         "abtimeshift=" + std::to_string(1000000 - c.offset)));
    }
}

TEST_F(LiveChannelTest, FirstPlaylistStartsTheRefreshesAndAnswersThePlayer) {
    auto channel = Make();
    ASSERT_TRUE(channel->Open());
    Inside(channel).meta.SetMetaUrl("http://localhost:9/live/a.m3u8");
    json::Reader().parse(R"({"curtime":1000,"livesftime":0})", Edit(Inside(channel).context).geo.gslbReply, false);
    Inside(channel).open.gslbLoadTime = Now();
    Inside(channel).open.gslbReloadInterval = 120000000;
    channel->RequestMeta();
    auto download = Inside(channel).open.download;
    ASSERT_TRUE(download);
    Edit(*download).response.succeeded = true;
    Edit(*download).response.responseCode = 200;
    Edit(*download).response.responseBody =
        testsupport::readFile(testsupport::sourceDir() / "testdata/engine/live.m3u8");
    channel->HandleHttpComplete(download.get());
    ASSERT_TRUE(Inside(channel).reply.replied);
    EXPECT_EQ(200, Inside(channel).reply.metaResponseCode);
    EXPECT_NE(std::string::npos, Inside(channel).reply.metaResponseBody.find("#EXTINF"));
    EXPECT_EQ(std::string::npos, Inside(channel).reply.metaResponseBody.find("#EXT-X-ENDLIST"));
    EXPECT_EQ(Inside(channel).meta.GetOrigin().metaUrl, channel->GetLive().liveSourceUrl);
    ASSERT_EQ(3u, Inside(channel).meta.segments.size());
    EXPECT_EQ(Inside(channel).meta.segments.back().startTime, channel->GetLive().latestSegmentStartTime);

    // Every playlist the player fetches later is written for the current live time.
    channel->PreparePlaylistReply();
    EXPECT_EQ(Inside(channel).meta.playerM3u8, Inside(channel).reply.playlistReply);
    EXPECT_FALSE(Inside(channel).reply.playlistReply.empty());

    // The refresh timer fires: the next request is a refresh of the same source.
    channel->OnTimer(live::Channel::kLiveTimerId, &LiveInside(channel).liveTimer, 0);
    ASSERT_TRUE(Inside(channel).open.download);
    EXPECT_EQ(std::string(live::Channel::kLiveMetaTag), Inside(channel).open.download->Tag());
    const std::string shift = std::to_string(channel->GetLive().latestSegmentStartTime / 1000);
    EXPECT_EQ(0u, channel->GetLive().liveMetaUrl.rfind(
                      Inside(channel).meta.GetOrigin().metaUrl + "?abtimeshift=" + shift + "&rvnrnd=", 0));
}

TEST_F(LiveChannelTest, RefreshUrlCarriesTheShift) {
    auto channel = Make();
    Inside(channel).meta.SetMetaUrl("http://127.0.0.1:9/live/a.m3u8");
    LiveInside(channel).live.liveAbTimeShift = 1700000000;
    const int64_t now = 5000000;
    EXPECT_EQ("http://127.0.0.1:9/live/a.m3u8?abtimeshift=1700000000&rvnrnd=5000", channel->BuildMetaRequestUrl(now));
    LiveInside(channel).live.livePlayerShift = 3600;
    EXPECT_EQ("http://127.0.0.1:9/live/a.m3u8?timeshift=3600&rvnrnd=5000", channel->BuildMetaRequestUrl(now));
    LiveInside(channel).live.liveSourceUrl = "http://127.0.0.1:9/b.m3u8?x=1&timeshift=60";
    EXPECT_EQ("http://127.0.0.1:9/b.m3u8?x=1&timeshift=60&rvnrnd=5000", channel->BuildMetaRequestUrl(now));
}

TEST_F(LiveChannelTest, ExpiredSegmentsLeaveMetaAndBucket) {
    for (const int count : {12, 11}) {
        auto channel = Make();
        LiveInside(channel).live.livePlayMaxTimeLength = 210;
        AddSegments(*channel, count, 1, 1000, 20000);
        const std::string key = Inside(channel).meta.MakeSegmentKey(100);
        ASSERT_TRUE(bucket->Write(key, 0, "data", 4));
        channel->SetPlayerSegment(true, 105);
        channel->RemoveExpiredSegments();
        EXPECT_EQ(count == 12 ? 4 : 5, Inside(channel).player.playerSegmentIndex);
        EXPECT_EQ(11u, Inside(channel).meta.segments.size()) << count;
        EXPECT_EQ(count == 12 ? 101 : 100, Inside(channel).meta.segments.front().id);
        EXPECT_EQ(count == 11, bucket->Exists(key));
        EXPECT_EQ(0, Inside(channel).meta.FindSegmentIndex(Inside(channel).meta.segments.front().id));
        bucket->Remove(key);
    }
}

TEST_F(LiveChannelTest, SourceSwitchRotatesThroughTheNodes) {
    auto channel = Make();
    json::Reader().parse(
        R"({"nodelist":[{"location":"http://127.0.0.1:81/a"},{"location":"http://127.0.0.2/b"},
            {"location":""},{"location":"http://127.0.0.3:83/c"}]})",
        Edit(Inside(channel).context).geo.gslbReply, false);
    LiveInside(channel).live.liveSourceUrl = "http://127.0.0.1:81/a";
    for (const char* expected :
         {"http://127.0.0.2/b", "http://127.0.0.3:83/c", "http://127.0.0.1:81/a", "http://127.0.0.2/b"}) {
        channel->SwitchSource();
        EXPECT_EQ(expected, channel->GetLive().liveSourceUrl) << channel->GetLive().sourceSwitchCount;
    }
    EXPECT_EQ("127.0.0.2:80", Inside(channel).context.GetConnections().metaServerIp);
    Edit(Inside(channel).context).geo.gslbReply = json::Value();
    channel->SwitchSource();  // no nodes: the source stays
    EXPECT_EQ("http://127.0.0.2/b", channel->GetLive().liveSourceUrl);
}

TEST_F(LiveChannelTest, PseudoPlayTimeAddsAtMostAMinuteOfSkip) {
    auto channel = Make();
    AddSegments(*channel, 10, 1, 1000, 10000);
    LiveInside(channel).live.liveCurrentTime = 1000000;
    LiveInside(channel).live.liveCurrentTimeSetAt = Now();
    LiveInside(channel).live.livePlayOffset = 120;
    channel->SetPlayerSegment(true, 109);
    EXPECT_EQ(90000, channel->GetLive().liveSkipSegmentTime);
    channel->SetPlayerSegment(true, 101);  // computed once only
    EXPECT_EQ(90000, channel->GetLive().liveSkipSegmentTime);
    probe->Advance(5000000);
    EXPECT_EQ(1000000 + 5 - 120 + 60, channel->PseudoPlayTime(Now()));
    json::Value state(json::objectValue);
    channel->StateToJson(json::Value(), state);
    EXPECT_EQ(1000000 + 5 - 120 + 60, state["livePseudoPlayTime"].asInt64());
    EXPECT_EQ(90000, state["liveSkipSegmentTime"].asInt());
}

TEST_F(LiveChannelTest, FirstPlaylistMovesTheClockToItsStart) {
    auto channel = Make();
    Inside(channel).peers.pool.reset();
    AddSegments(*channel, 3, 1, 1000, 10000);
    for (auto& segment : Inside(channel).meta.segments)
        segment.startTime += 1000050000;  // the first starts at 1000050 s
    LiveInside(channel).live.liveAbTimeShift = 1000000;
    LiveInside(channel).live.liveCurrentTime = 1000130;
    ASSERT_TRUE(channel->StartSchedule());
    EXPECT_EQ(1000180, channel->GetLive().liveCurrentTime);
    EXPECT_EQ(1000070000, channel->GetLive().latestSegmentStartTime);
    EXPECT_EQ(Inside(channel).meta.GetOrigin().metaUrl, channel->GetLive().liveSourceUrl);
}

}  // namespace
}  // namespace logic::testing
