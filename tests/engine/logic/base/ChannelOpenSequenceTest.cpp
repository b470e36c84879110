#include <string>
#include <vector>

#include "engine/core/supernode/HttpDownloader.h"
#include "engine/tools/collector/ReportClient.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/HttpDownloaderTestAccess.h"
#include "tests/engine/logic/base/ChannelFlowSupport.h"

namespace logic::base::testing {
namespace {

constexpr const char* kPlaylist =
    "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg0.ts\n#EXTINF:10,\nseg1.ts\n#EXT-X-ENDLIST\n";
constexpr const char* kGslbReply =
    R"({"ercode":0,"errinfo":"ok","forcegslb":600,"location":"http://127.0.0.9:9/m/a.m3u8",
  "nodelist":[{"name":"n1","location":"http://127.0.0.9:9/m/a.m3u8"}]})";

using OpenSequenceTest = ChannelFlowTest;

int CountStages(FlowChannel& channel, int32_t type) {
    int count = 0;
    for (const auto& stage : Inside(&channel).reportClient->recentStages()) count += stage.type == type ? 1 : 0;
    return count;
}

TEST_F(OpenSequenceTest, SchedulerAttemptsCycleThroughFixedAddressesAndGiveUpAfterAHundred) {
    auto channel = OpenChannel(Channel::kKindLive);
    channel->RequestGslb();
    std::vector<std::string> overrides{Inside(channel).open.download->ServerAddress()};
    for (int i = 0; i < 5; ++i) {
        channel->OnGslbTimeout(0);
        overrides.push_back(Inside(channel).open.download->ServerAddress());
    }
    EXPECT_EQ((std::vector<std::string>{"", "127.0.0.2", "127.0.0.3", "127.0.0.4", "", "127.0.0.2"}), overrides);
    while (Inside(channel).open.attempts.gslbTries < 100) channel->OnGslbTimeout(0);
    EXPECT_EQ(0, listener.Replies());
    channel->OnGslbTimeout(0);
    EXPECT_EQ(1, listener.Replies());
    EXPECT_EQ(500, Inside(channel).reply.metaResponseCode);
    EXPECT_EQ("GSLB Request Failed", Inside(channel).reply.metaResponseBody);
    EXPECT_EQ("text/plain", Inside(channel).reply.metaResponseType);
    io.poll();
    ASSERT_EQ(1u, channel->errors.size());
    EXPECT_EQ(500, channel->errors[0].first);
    EXPECT_EQ(101, Inside(channel).open.attempts.gslbTries);
}

TEST_F(OpenSequenceTest, OnDemandSchedulerThatNeverConnectsTriesTheFallbackHostOnce) {
    auto channel = OpenChannel();
    channel->RequestGslb();
    Edit(*Inside(channel).open.download).figures.resolveTime = 10;  // resolved, never connected
    channel->OnGslbTimeout(0);
    EXPECT_EQ(Channel::kGslbFallbackProxyHost, Inside(channel).open.download->ServerAddress());
    EXPECT_EQ(1, Inside(channel).open.proxyTries);
    EXPECT_EQ(0, Inside(channel).open.attempts.gslbTries);
    channel->OnGslbTimeout(0);
    EXPECT_EQ(1, Inside(channel).open.attempts.gslbTries);
    EXPECT_EQ("127.0.0.2", Inside(channel).open.download->ServerAddress());
}

TEST_F(OpenSequenceTest, SchedulerAnswerLeadsToThePlaylistRequestAndOneStageReport) {
    auto channel = OpenChannel();
    channel->RequestGslb();
    ASSERT_TRUE(channel->Answer(200, kGslbReply));
    EXPECT_EQ(0, Inside(channel).open.attempts.gslbServerErrorCode);
    EXPECT_EQ("ok", Inside(channel).open.gslbServerErrorDetails);
    EXPECT_EQ(600000000, Inside(channel).open.gslbReloadInterval);
    EXPECT_EQ("http://127.0.0.9:9/m/a.m3u8", Inside(channel).meta.GetOrigin().metaUrl);
    ASSERT_TRUE(Inside(channel).open.download);
    EXPECT_EQ(Channel::kMetaTag, Inside(channel).open.download->Tag());
    EXPECT_EQ(1, CountStages(*channel, Channel::kStageGslb));
    EXPECT_EQ("127.0.0.1:80", Inside(channel).context.GetConnections().gslbServerIp);
}

TEST_F(OpenSequenceTest, SchedulerReplyFailures) {
    struct Case {
        std::string body;
        bool overload;
        bool redirect;
        int32_t code;
        std::string details;
    } cases[] = {
        {R"({"ercode":0,"forcegslb":30})", false, false, 500, "GSLB Response Failed 52002"},
        {R"({"ercode":7})", false, false, 500, "GSLB Response Failed 7"},
        {R"({"ercode":444,"location":"http://127.0.0.9:9/m.m3u8"})", true, false, 500, "overLoad protect 444"},
        {kGslbReply, false, true, 302, "Moved"},
    };
    for (const Case& c : cases) {
        listener.events.clear();
        auto channel = OpenChannel();
        Inside(channel).params.overloadProtectEnabled = c.overload;
        Inside(channel).params.redirectMode = c.redirect;
        channel->RequestGslb();
        channel->Answer(200, c.body);
        EXPECT_EQ(1, listener.Replies()) << c.body;
        EXPECT_EQ(c.code, Inside(channel).reply.metaResponseCode) << c.body;
        EXPECT_EQ(c.details, Inside(channel).reply.metaResponseDetails) << c.body;
        if (c.redirect) {
            EXPECT_EQ(Inside(channel).meta.GetOrigin().metaUrl, Inside(channel).reply.metaResponseBody);
        }
        if (c.overload) {
            EXPECT_EQ("{\"errCode\":444}", Inside(channel).reply.overloadErrorText);
        }
    }
}

TEST_F(OpenSequenceTest, ReloadIntervalIsAtLeastTwoMinutes) {
    auto channel = OpenChannel();
    channel->RequestGslb();
    channel->Answer(200, R"({"ercode":0,"forcegslb":30,"location":"http://127.0.0.9:9/m.m3u8"})");
    EXPECT_EQ(120000000, Inside(channel).open.gslbReloadInterval);
}

TEST_F(OpenSequenceTest, UnreadableSchedulerAnswerOrBadStatusIsRetried) {
    for (int32_t status : {200, 503}) {
        auto channel = OpenChannel(Channel::kKindLive);
        channel->RequestGslb();
        channel->Answer(status, "not json");
        EXPECT_EQ(1, Inside(channel).open.attempts.gslbTries) << status;
        ASSERT_TRUE(Inside(channel).open.download);
        EXPECT_EQ(Channel::kGslbTag, Inside(channel).open.download->Tag());
        EXPECT_EQ(status == 200 ? 52001 : -1, Inside(channel).open.attempts.gslbServerErrorCode);
        EXPECT_EQ(0, listener.Replies());
    }
}

TEST_F(OpenSequenceTest, ChecksumUrlAndItsFallbacks) {
    struct Case {
        std::string metaPath;
        std::string checksumPath;
    } cases[] = {{"/a/b/c.m3u8", "/a/b/c.xml"}, {"/a/b/c", "/a/b/c.xml"}, {"/a.b/c", "/a.b/c.xml"}};
    for (const Case& c : cases) {
        auto channel = OpenChannel(Channel::kKindStream);
        Inside(channel).params.hlsMetaForm = false;
        Inside(channel).meta.SetMetaUrl("http://127.0.0.1:9" + c.metaPath + "?k=v");
        channel->RequestChecksum();
        core::supernode::Url url;
        url.Parse(Inside(channel).open.download->GetTarget().url);
        EXPECT_EQ(c.checksumPath, url.path);
        EXPECT_EQ("v", url.query["k"]);
    }

    auto channel = OpenChannel(Channel::kKindStream);
    Inside(channel).params.hlsMetaForm = false;
    Inside(channel).meta.SetMetaUrl("http://127.0.0.9:9/a.mp4");
    channel->RequestChecksum();
    channel->Answer(404, "");
    EXPECT_EQ(Channel::kMetaTag, Inside(channel).open.download->Tag());
    EXPECT_EQ("HEAD", Inside(channel).open.download->Method());
    EXPECT_EQ("", Inside(channel).open.checksumText);

    channel->RequestChecksum();
    channel->Answer(503, "");
    EXPECT_EQ(1, Inside(channel).open.attempts.checksumTries);
    EXPECT_EQ(Channel::kChecksumTag, Inside(channel).open.download->Tag());
    for (int i = 0; i < 3; ++i) channel->OnChecksumTimeout(0);
    EXPECT_EQ(4, Inside(channel).open.attempts.checksumTries);
    EXPECT_EQ(Channel::kMetaTag, Inside(channel).open.download->Tag());

    channel->RequestChecksum();
    channel->Answer(200, "  <xml/>\n");
    EXPECT_EQ("<xml/>", Inside(channel).open.checksumText);
}

TEST_F(OpenSequenceTest, PlaylistAnswersThePlayer) {
    auto channel = OpenChannel();
    Inside(channel).meta.SetMetaUrl("http://127.0.0.9:9/m/a.m3u8");
    channel->RequestMeta();
    ASSERT_TRUE(channel->Answer(200, kPlaylist));
    EXPECT_EQ(1, channel->scheduleStarts);
    EXPECT_EQ(1, listener.Replies());
    EXPECT_EQ(200, Inside(channel).reply.metaResponseCode);
    EXPECT_EQ("OK", Inside(channel).reply.metaResponseDetails);
    EXPECT_EQ("application/x-mpegURL", Inside(channel).reply.metaResponseType);
    EXPECT_EQ(2u, Inside(channel).meta.segments.size());
    EXPECT_NE(std::string::npos, Inside(channel).reply.metaResponseBody.find("#EXTINF:10.000,"));
    EXPECT_EQ(Inside(channel).reply.playlistReply, Inside(channel).reply.metaResponseBody);
    EXPECT_EQ(1, Inside(channel).open.metaLoadCount);
    EXPECT_EQ("m3u8", Inside(channel).context.VideoFormat());
    EXPECT_GT(Inside(channel).open.channelOpenedTime, 0);
    EXPECT_EQ(1, CountStages(*channel, Channel::kStageMeta));
    EXPECT_FALSE(Inside(channel).open.download);
}

TEST_F(OpenSequenceTest, PlaylistFailuresAreNeverAnsweredAsSuccess) {
    struct Case {
        int32_t kind;
        std::string body;
        bool startResult;
        int32_t code;
        std::string details;
    } cases[] = {
        {Channel::kKindVod, "<html>busy</html>", true, 500, "Meta Response Failed"},
        {Channel::kKindVod, "", true, 500, "Meta Response Failed"},
        {Channel::kKindVod, kPlaylist, false, 500, "Internal Protocol Failed"},
        {Channel::kKindLive, kPlaylist, true, 302, "Moved"},
    };
    for (const Case& c : cases) {
        listener.events.clear();
        auto channel = OpenChannel(c.kind);
        channel->startResult = c.startResult;
        Inside(channel).meta.SetMetaUrl("http://127.0.0.9:9/m/a.m3u8");
        channel->RequestMeta();
        channel->Answer(200, c.body);
        EXPECT_EQ(1, listener.Replies()) << c.details;
        EXPECT_EQ(c.code, Inside(channel).reply.metaResponseCode) << c.details;
        EXPECT_EQ(c.details, Inside(channel).reply.metaResponseDetails);
        EXPECT_EQ(c.code == 302 ? Inside(channel).meta.GetOrigin().metaUrl : c.details,
                  Inside(channel).reply.metaResponseBody);
    }
}

TEST_F(OpenSequenceTest, PlaylistTimeoutsRotateThroughOtherNodes) {
    auto channel = OpenChannel();
    json::Value nodes(json::arrayValue);
    for (const char* location : {"http://127.0.0.9:9/A", "http://127.0.0.9:9/B", "http://127.0.0.9:9/C"}) {
        json::Value node(json::objectValue);
        node["location"] = location;
        nodes.append(node);
    }
    Edit(Inside(channel).context).geo.gslbReply["nodelist"] = nodes;
    Inside(channel).meta.SetMetaUrl("http://127.0.0.9:9/A");
    channel->RequestMeta();
    std::vector<std::string> visited;
    for (int i = 0; i < 4; ++i) {
        channel->OnMetaTimeout(0);
        visited.push_back(
            Inside(channel).meta.GetOrigin().metaUrl.substr(Inside(channel).meta.GetOrigin().metaUrl.size() - 1));
    }
    EXPECT_EQ((std::vector<std::string>{"B", "C", "A", "B"}), visited);

    Edit(Inside(channel).context).geo.gslbReply["nodelist"] = json::Value(json::arrayValue);
    Edit(Inside(channel).context).geo.gslbReply["nodelist"].append(nodes[0]);
    Inside(channel).meta.SetMetaUrl("http://127.0.0.9:9/A");
    channel->OnMetaTimeout(0);
    EXPECT_EQ("http://127.0.0.9:9/A", Inside(channel).meta.GetOrigin().metaUrl);  // nothing else to switch to
    while (Inside(channel).open.attempts.metaTries < 100) channel->OnMetaTimeout(0);
    EXPECT_EQ(0, listener.Replies());
    channel->OnMetaTimeout(0);
    EXPECT_EQ("Meta Request Failed", Inside(channel).reply.metaResponseDetails);
}

TEST_F(OpenSequenceTest, LocalPlaylistComesFromTheKeyDataCache) {
    environment.SetKeyData("k1", kPlaylist);
    auto channel = OpenChannel();
    Inside(channel).meta.SetMetaUrl("http://127.0.0.1/local.m3u8?key=k1");
    channel->RequestMeta();
    EXPECT_FALSE(Inside(channel).open.download);  // no request goes out
    io.poll();
    EXPECT_EQ(200, Inside(channel).reply.metaResponseCode);
    EXPECT_EQ("127.0.0.1:80", Inside(channel).context.GetConnections().metaServerIp);

    auto missing = OpenChannel(Channel::kKindVod, "http://cdn.test/other");
    Inside(missing).meta.SetMetaUrl("http://127.0.0.1/local.m3u8?key=absent");
    missing->RequestMeta();
    io.restart();
    io.poll();
    EXPECT_EQ(500, Inside(missing).reply.metaResponseCode);
    EXPECT_EQ("Meta Cache Not Found", Inside(missing).reply.metaResponseDetails);
}

TEST_F(OpenSequenceTest, DirectMetaModeFollowsThePathAndTheParameter) {
    struct Case {
        int32_t kind;
        std::string url;
        const char* direct;  // the "direct" play parameter, null for none
        bool expected;
    } cases[] = {
        {Channel::kKindVod, "http://cdn.test/v/a.m3u8", nullptr, true},
        {Channel::kKindLive, "http://cdn.test/v/a.m3u8", nullptr, false},
        {Channel::kKindVod, "http://cdn.test/v/a.mp4", nullptr, false},
        {Channel::kKindVod, "http://cdn.test/v/a.m3u8", "false", false},
        {Channel::kKindLive, "http://cdn.test/v/a", "true", true},
    };
    for (const Case& c : cases) {
        json::Value params(json::objectValue);
        if (c.direct != nullptr) params["direct"] = std::string(c.direct) == "true";
        auto channel = OpenChannel(c.kind, c.url, params);
        EXPECT_EQ(c.expected, Inside(channel).params.directMetaMode) << c.url;
        EXPECT_EQ(c.expected, Inside(channel).meta.GetOrigin().directMetaMode) << c.url;
    }
}

TEST_F(OpenSequenceTest, DirectChannelGoesOnWithADefaultAnswerAfterTwoSilentAttempts) {
    auto channel = OpenChannel(Channel::kKindVod, "http://127.0.0.9:9/v/a.m3u8?m3v=0");
    ASSERT_TRUE(Inside(channel).params.directMetaMode);
    channel->RequestGslb();
    channel->OnGslbTimeout(0);  // a numeric host resolves at once: the fallback host comes first
    EXPECT_EQ(1, Inside(channel).open.proxyTries);
    channel->OnGslbTimeout(0);
    EXPECT_EQ(Channel::kGslbTag, Inside(channel).open.download->Tag());
    channel->OnGslbTimeout(0);
    EXPECT_EQ("CN.1.1.1", Inside(channel).context.GetGeo().gslbReply.find("geo").asString());
    EXPECT_EQ("Direct Meta", Inside(channel).open.gslbServerErrorDetails);
    EXPECT_EQ(7200000000, Inside(channel).open.gslbReloadInterval);
    EXPECT_EQ("http://127.0.0.9:9/v/a.m3u8?m3v=1", Inside(channel).meta.GetOrigin().metaUrl);
    const json::Value& nodes = Inside(channel).context.GetGeo().gslbReply.find("nodelist");
    ASSERT_EQ(1u, nodes.size());
    EXPECT_EQ("PRIMARY", nodes[0].find("name").asString());
    EXPECT_EQ(Channel::kMetaTag, Inside(channel).open.download->Tag());
}

TEST_F(OpenSequenceTest, SkipWindowFromThePlayParameters) {
    json::Value params(json::objectValue);
    params["skippos"] = 15;
    params["skipduration"] = 5;
    auto channel = OpenChannel(Channel::kKindVod, kPlayUrl, params);
    Inside(channel).meta.SetMetaUrl("http://127.0.0.9:9/m/a.m3u8");
    channel->RequestMeta();
    channel->Answer(200, "#EXTM3U\n#EXTINF:10,\ns0.ts\n#EXTINF:10,\ns1.ts\n#EXTINF:10,\ns2.ts\n#EXTINF:10,\ns3.ts\n");
    ASSERT_EQ(4u, Inside(channel).meta.segments.size());
    const int64_t first = Inside(channel).meta.segments[0].id;
    EXPECT_EQ(first + 1, Inside(channel).player.playerSkipBeginSegmentId);  // ends at 10 s >= 5 s
    EXPECT_EQ(first + 1, Inside(channel).player.playerSkipEndSegmentId);    // ends at 20 s >= 20 s
}

TEST_F(OpenSequenceTest, CompletionsOfReplacedOrClosedDownloadsAreIgnored) {
    auto channel = OpenChannel();
    channel->RequestGslb();
    auto old = Inside(channel).open.download;
    channel->RequestGslb();
    EXPECT_FALSE(channel->HandleHttpComplete(old.get()));
    channel->Close();
    EXPECT_FALSE(channel->HandleHttpComplete(Inside(channel).open.download.get()));
    EXPECT_EQ(0, listener.Replies());
}

}  // namespace
}  // namespace logic::base::testing
