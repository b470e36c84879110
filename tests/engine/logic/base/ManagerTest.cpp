#include "engine/logic/base/Manager.h"

#include "engine/core/json/Value.h"
#include "engine/logic/ChannelFactory.h"
#include "engine/logic/live/Channel.h"
#include "engine/logic/rtlstream/Channel.h"
#include "engine/logic/vod/Channel.h"
#include "engine/protocol/base/Pool.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/logic/base/LogicTestSupport.h"
#include "tests/engine/protocol/base/PoolTestAccess.h"

namespace logic::base::testing {
namespace {

// Builds test channels so the manager's rules run without an open sequence;
// the real kinds are checked on their own below.
class TestManager : public Manager {
public:
    using Manager::Manager;
    bool realKinds = false;
    bool refuseOpen = false;

protected:
    std::shared_ptr<Channel> CreateChannel(int32_t kind, const std::string& playUrl,
                                           const core::supernode::Url& parsedUrl, EventListener* listener) override {
        if (realKinds) return Manager::CreateChannel(kind, playUrl, parsedUrl, listener);
        auto channel = std::make_shared<TestChannel>(kind, playUrl, this, GetIoService());
        channel->refuseOpen = refuseOpen;
        return channel;
    }
};

class ManagerTest : public LogicTest {
protected:
    void TearDown() override {
        manager.Exit();
        LogicTest::TearDown();
    }

    std::shared_ptr<Channel> Play(const std::string& url, json::Value params = json::Value(json::objectValue),
                                  bool fromSlice = false) {
        probe->Advance(1000);  // every request gets its own active time
        return manager.Open(url, params, {}, nullptr, fromSlice);
    }
    static json::Value Params(const char* key, const json::Value& value) {
        json::Value params(json::objectValue);
        params[key] = value;
        return params;
    }
    static json::Value Multi(int group) {
        json::Value params = Params("multi", true);
        params["group"] = group;
        return params;
    }

    TestManager manager{io, environment, logic::MakeChannel};
};

TEST_F(ManagerTest, OneChannelPerGroupByDefault) {
    auto first = Play("http://cdn.test/1.m3u8");
    auto otherGroup = Play("http://cdn.test/2.m3u8", Params("group", 1));
    auto second = Play("http://cdn.test/3.m3u8");
    ASSERT_TRUE(first && second && otherGroup);
    EXPECT_FALSE(Inside(first).peers.opened);
    EXPECT_TRUE(Inside(second).peers.opened);
    EXPECT_TRUE(Inside(otherGroup).peers.opened);
    EXPECT_EQ(2u, manager.GetChannelCount());
    EXPECT_EQ(nullptr, manager.FindChannelByUrl("http://cdn.test/1.m3u8"));
    manager.defaultMultiMode = true;
    Play("http://cdn.test/4.m3u8");
    EXPECT_EQ(3u, manager.GetChannelCount());
}

TEST_F(ManagerTest, CapacityClosesTheGroupsLeastActiveChannel) {
    auto a = Play("http://cdn.test/a", Multi(0));
    auto b = Play("http://cdn.test/b", Multi(0));
    auto c = Play("http://cdn.test/c", Multi(0));
    Play("http://cdn.test/a", Multi(0));  // a is active again: b is now the oldest
    auto d = Play("http://cdn.test/d", Multi(0));
    EXPECT_EQ(3u, manager.GetChannelCount());
    EXPECT_FALSE(Inside(b).peers.opened);
    EXPECT_TRUE(Inside(a).peers.opened && Inside(c).peers.opened && Inside(d).peers.opened);
}

TEST_F(ManagerTest, FullTableWithoutTheGroupGrowsPastCapacity) {
    for (const char* url : {"http://cdn.test/a", "http://cdn.test/b", "http://cdn.test/c"}) Play(url, Multi(1));
    ASSERT_TRUE(Play("http://cdn.test/d", Multi(0)));
    EXPECT_EQ(4u, manager.GetChannelCount());
}

TEST_F(ManagerTest, SliceRequestsAreRefusedAtCapacity) {
    for (const char* url : {"http://cdn.test/a", "http://cdn.test/b", "http://cdn.test/c"}) Play(url, Multi(0));
    EXPECT_EQ(nullptr, Play("http://cdn.test/d", Multi(0), true));
    EXPECT_EQ(3u, manager.GetChannelCount());
    for (const auto& [url, channel] : manager.GetChannels()) EXPECT_TRUE(Inside(channel).peers.opened);
    ASSERT_TRUE(Play("http://cdn.test/a", Multi(0), true));  // an open channel is still served
    manager.Close("http://cdn.test/a");
    auto sliced = Play("http://cdn.test/d", Multi(0), true);
    ASSERT_TRUE(sliced);
    EXPECT_TRUE(Inside(sliced).params.openedBySlice);
}

TEST_F(ManagerTest, GroupComesFromGroupThenPip) {
    struct Case {
        json::Value params;
        int32_t group;
    };
    json::Value both = Params("pip", 2);
    both["group"] = 0;
    json::Value text = Params("group", "5");
    const Case cases[] = {{Params("pip", 2), 2}, {both, 0}, {text, 5}, {json::Value(json::objectValue), 0}};
    for (const Case& c : cases) {
        auto channel = Play("http://cdn.test/g", c.params);
        ASSERT_TRUE(channel);
        EXPECT_EQ(c.group, Inside(channel).params.groupType);
        manager.Close("http://cdn.test/g");
    }
}

TEST_F(ManagerTest, SameUrlReusesTheChannelUnlessExclusive) {
    auto first = Play("http://cdn.test/a", Params("taskid", "one"));
    const int64_t active = Inside(first).open.activeTime;
    auto again = Play("http://cdn.test/a", Params("taskid", "two"));
    EXPECT_EQ(first, again);
    EXPECT_EQ("two", Inside(again).params.taskid);
    EXPECT_GT(Inside(again).open.activeTime, active);

    Inside(first).reply.replied = true;
    Inside(first).reply.metaResponseCode = 302;  // an answered redirect is not woken again
    const int64_t redirected = Inside(first).open.activeTime;
    Play("http://cdn.test/a");
    EXPECT_EQ(redirected, Inside(first).open.activeTime);

    auto fresh = Play("http://cdn.test/a", Params("exclusive", true));
    EXPECT_NE(first, fresh);
    EXPECT_FALSE(Inside(first).peers.opened);
    EXPECT_TRUE(Inside(fresh).peers.opened);
    EXPECT_EQ(1u, manager.GetChannelCount());
}

TEST_F(ManagerTest, TagTimeFromTagtimeOrUuid) {
    struct Case {
        json::Value params;
        int64_t tagTime;
    };
    json::Value ignoredTagtime = Params("tagtime", 0);
    ignoredTagtime["uuid"] = "abcdefghijkl1600000000123xyzuvwq";
    const Case cases[] = {
        {Params("tagtime", 1600000000), 1600000000000000},
        {Params("uuid", "abcdefghijkl1600000000123xyzuvwq"), 1600000000123000},
        {Params("uuid", "abcdefghijkl1600000000x"), 1600000000000000},
        {Params("uuid", "abcdefghijkl0000000042123"), 0},  // before 1000000000001 µs
        {Params("uuid", "short"), 0},
        {ignoredTagtime, 1600000000123000},
    };
    for (const Case& c : cases) {
        auto channel = Play("http://cdn.test/t", c.params);
        ASSERT_TRUE(channel);
        EXPECT_EQ(c.tagTime, Inside(channel).params.urlTagTime) << c.params["uuid"].asString();
        manager.Close("http://cdn.test/t");
    }
}

TEST_F(ManagerTest, KindFollowsSchemeStreamAndSwitch) {
    manager.realKinds = true;
    struct Case {
        const char* url;
        int stream;
        bool rtlEnabled;
        int32_t kind;
    };
    const Case cases[] = {
        {"rtmp://cdn.test/app/s", 0, true, Channel::kKindStream},
        {"rtmp://cdn.test/app/s", 0, false, Channel::kKindVod},
        {"rtmp://cdn.test/app/s", 1, false, Channel::kKindLive},
        {"http://cdn.test/a.m3u8?stream_id=7", 0, false, Channel::kKindLive},
        {"http://cdn.test/a.m3u8?stream_id=7&scheme=rtmp", 0, true, Channel::kKindStream},
        {"http://cdn.test/a.m3u8?scheme=rtmp", 0, true, Channel::kKindVod},
        {"http://cdn.test/a.m3u8", 0, true, Channel::kKindVod},
    };
    for (const Case& c : cases) {
        Edit(environment).settings.rtlStreamEnabled = c.rtlEnabled;
        auto channel = Play(c.url, Params("stream", c.stream));
        ASSERT_TRUE(channel) << c.url;
        EXPECT_EQ(c.kind, channel->kind) << c.url;
        manager.Close(c.url);
    }
    auto live = Play("http://cdn.test/live?stream_id=1");
    EXPECT_NE(nullptr, dynamic_cast<live::Channel*>(live.get()));
    EXPECT_EQ(live::Channel::kLiveMaxSleepTime, Inside(live).peers.maxSleepTime);
    auto vod = Play("http://cdn.test/vod.m3u8?tss=ios&m3v=0");
    ASSERT_NE(nullptr, dynamic_cast<vod::Channel*>(vod.get()));
    EXPECT_EQ("ios", Inside(vod).playUrl.query["tss"]);
    EXPECT_EQ(environment.DefaultGslbM3v(), Inside(vod).playUrl.query["m3v"]);
    EXPECT_EQ("1", Inside(vod).playUrl.query["format"]);
    EXPECT_EQ(Inside(vod).playUrl.ToString(), Inside(vod).open.gslbRequestUrl);
}

TEST_F(ManagerTest, RefusedOpenNeverEntersTheTable) {
    manager.refuseOpen = true;
    EXPECT_EQ(nullptr, Play("http://cdn.test/a"));
    EXPECT_EQ(0u, manager.GetChannelCount());
}

TEST_F(ManagerTest, WithoutAFactoryNoChannelOpens) {
    Manager bare{io, environment};
    EXPECT_EQ(nullptr, bare.Open("http://cdn.test/a", json::Value(json::objectValue), {}, nullptr, false));
    EXPECT_EQ(0u, bare.GetChannelCount());
}

TEST_F(ManagerTest, CloseOfALocalUrlForgetsItsCachedPlaylist) {
    environment.SetKeyData("k1", "#EXTM3U");
    EXPECT_FALSE(manager.Close("http://127.0.0.1:6991/play/cache?key=k1"));
    std::string data;
    EXPECT_FALSE(environment.GetKeyData("k1", data));
    EXPECT_FALSE(manager.Pause("http://cdn.test/none"));
    EXPECT_FALSE(manager.Resume("http://cdn.test/none"));
    json::Value reply;
    EXPECT_FALSE(manager.TrafficReport(json::Value(), "http://cdn.test/none", reply));
}

TEST_F(ManagerTest, PauseAndResumeKeepTheChannel) {
    auto channel = Play("http://cdn.test/a");
    EXPECT_TRUE(manager.Pause("http://cdn.test/a"));
    EXPECT_TRUE(Inside(channel).peers.paused);
    EXPECT_TRUE(manager.Resume("http://cdn.test/a"));
    EXPECT_FALSE(Inside(channel).peers.paused);
    EXPECT_EQ(channel, manager.FindChannelById(channel->id));
}

TEST_F(ManagerTest, IdleChannelsCloseAfterTheirSleepTime) {
    manager.realKinds = true;
    manager.defaultMultiMode = true;
    auto live = Play("http://cdn.test/live?stream_id=1");
    auto vod = Play("http://cdn.test/vod.m3u8");
    probe->Advance(61000000);
    manager.CheckChannels();
    EXPECT_FALSE(Inside(live).peers.opened);
    EXPECT_EQ(nullptr, manager.FindChannelByUrl("http://cdn.test/live?stream_id=1"));
    EXPECT_TRUE(Inside(vod).peers.opened);
    probe->Advance(7140000000);  // 7201 s in all
    manager.CheckChannels();
    EXPECT_FALSE(Inside(vod).peers.opened);
    EXPECT_EQ(0u, manager.GetChannelCount());
}

TEST_F(ManagerTest, SilentChannelsLosePeerToPeerAndRegainIt) {
    environment.SetNetworkType(3);  // Wi-Fi
    auto channel = Play("http://cdn.test/a");
    Inside(channel).meta.SetP2pGroupId("group");
    Edit(*Inside(channel).peers.pool).selectorTime = Now();
    manager.CheckChannels();
    EXPECT_TRUE(channel->IsP2pOpen());  // active: opened by the check

    probe->Advance(121000000);
    manager.CheckChannels();
    EXPECT_FALSE(channel->IsP2pOpen());
    Play("http://cdn.test/a");  // the player is back
    EXPECT_TRUE(channel->IsP2pOpen());

    environment.SetNetworkType(2);  // mobile: never kept open
    manager.CheckChannels();
    EXPECT_FALSE(channel->IsP2pOpen());
    Play("http://cdn.test/a");
    manager.CheckChannels();
    EXPECT_FALSE(channel->IsP2pOpen());
}

TEST_F(ManagerTest, StateJson) {
    manager.AddPlayedHistoryKey("*");
    manager.AddPlayedHistoryKey("*");
    auto opened = Play("http://cdn.test/a", Params("group", 1));
    auto closed = Play("http://cdn.test/b");
    Inside(opened).stats.urgentReceiveSpeed = 4321;
    Inside(closed).stats.totalReceiveBytes = 1000;
    Inside(closed).stats.totalReceivePieces = 3;
    closed->Close();  // still in the table, closed

    json::Value reply;
    manager.ToJson(json::Value(), reply);
    EXPECT_EQ(1u, reply["manager"]["playedHistoryCount"].asUInt());
    EXPECT_EQ(3, reply["manager"]["channelCapacity"].asInt());
    EXPECT_FALSE(reply["manager"]["defaultMultiMode"].asBool());
    EXPECT_EQ(2u, reply["channels"].size());

    json::Value state;
    manager.GlobalToJson(state);
    EXPECT_EQ(4321, state["global"]["range_limitation_detector"]["download_rate"].asInt64());
    EXPECT_EQ(2, state["global"]["range_limitation_detector"]["mode"].asInt());
    EXPECT_EQ(2u, state["resources"].size());
    const json::Value& stats = state["history_tasks"]["stats"];
    EXPECT_EQ(1000, stats["total_play_size"].asInt64());
    EXPECT_EQ(3, stats["download_slices"].asInt64());
    EXPECT_EQ(3, stats["payload_slices"].asInt64());
    EXPECT_EQ(0, stats["payload_duration"].asInt());

    manager.Close("http://cdn.test/b");
    json::Value fresh;
    manager.GlobalToJson(fresh);
    EXPECT_TRUE(fresh["history_tasks"].isMember("stats"));
    EXPECT_TRUE(fresh["history_tasks"]["stats"].isNull());
}

}  // namespace
}  // namespace logic::base::testing
