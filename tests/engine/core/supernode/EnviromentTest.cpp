#include <gtest/gtest.h>

#include <cstdio>

#include "engine/core/common/Log.h"
#include "engine/core/common/MD5.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/Enviroment.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"

using core::supernode::ChannelStateSlot;
using core::supernode::Enviroment;

namespace {

class EnviromentTest : public testing::Test {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    static json::Value configWith(std::initializer_list<std::pair<const char*, json::Value>> members) {
        json::Value config(json::objectValue);
        for (const auto& [key, value] : members) config[key] = value;
        return config;
    }

    Enviroment environment;
};

std::string channelIdOf(int n) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", n);
    return id;
}

}  // namespace

TEST_F(EnviromentTest, DefaultsAfterLoadingAnEmptyConfiguration) {
    environment.Load(json::Value(json::objectValue));
    EXPECT_EQ("1", environment.GetSettings().externalAppId);
    EXPECT_EQ(1, environment.GetSettings().appIdNumber);
    EXPECT_TRUE(environment.LiveStorageMemoryOnly());
    EXPECT_TRUE(environment.VodStorageMemoryOnly());
    EXPECT_TRUE(environment.IsBuiltinAppId());
    EXPECT_EQ("127.0.0.1", environment.GetSettings().listenAddress);
    EXPECT_EQ("RVN-0.9.86", environment.GetSettings().moduleVersion);
    EXPECT_EQ(32u, environment.GetSettings().moduleId.size());
    EXPECT_EQ(std::string::npos, environment.GetSettings().moduleId.find_first_not_of("0123456789abcdef"));
    EXPECT_EQ("tvts", environment.DefaultGslbTss());
    EXPECT_EQ(30, environment.DownloadSaveMetaStateInterval());
    EXPECT_TRUE(environment.CustomContextParams().isObject());
}

TEST_F(EnviromentTest, AppIdDecidesMemoryOnlyStorage) {
    struct Case {
        const char* appId;
        int number;
        bool liveMemoryOnly;
        bool vodMemoryOnly;
    };
    for (const Case c : {Case{"1000", 1000, true, false}, Case{"2500", 2500, true, true}, Case{"3", 3, false, false},
                         Case{"0", 1, true, true}, Case{"", 1, true, true}, Case{"103300", 103300, true, true},
                         Case{"3015", 3015, false, false}}) {
        SCOPED_TRACE(c.appId);
        Enviroment fresh;
        fresh.Load(configWith({{"core.envoriment.externalAppId", json::Value(c.appId)}}));
        EXPECT_EQ(c.number, fresh.GetSettings().appIdNumber);
        EXPECT_EQ(c.liveMemoryOnly, fresh.LiveStorageMemoryOnly());
        EXPECT_EQ(c.vodMemoryOnly, fresh.VodStorageMemoryOnly());
        EXPECT_EQ("127.0.0.1", fresh.GetSettings().listenAddress);  // every app id listens on loopback
    }
}

TEST_F(EnviromentTest, ExplicitSettingsWinOverAppIdRules) {
    environment.Load(configWith({{"core.envoriment.externalAppId", json::Value("1")},
                                 {"core.envoriment.liveStorageMemoryOnly", json::Value(false)},
                                 {"core.envoriment.listenAddress", json::Value("0.0.0.0")},
                                 {"core.envoriment.downloadParallelCount", json::Value("4")},
                                 {"core.envoriment.cdnKeepAlive", json::Value("0")},
                                 {"core.envoriment.showZentoCks", json::Value(1)},
                                 {"core.envoriment.deviceType", json::Value("iPad")},
                                 {"core.data.directory", json::Value("/data/rvn")}}));
    EXPECT_FALSE(environment.LiveStorageMemoryOnly());
    EXPECT_TRUE(environment.VodStorageMemoryOnly());
    EXPECT_EQ("0.0.0.0", environment.GetSettings().listenAddress);
    EXPECT_EQ(4, environment.DownloadParallelCount());
    EXPECT_FALSE(environment.CdnKeepAlive());
    EXPECT_TRUE(environment.GetSettings().showZentoCks);
    EXPECT_EQ("iPad", environment.GetSettings().deviceType);
    EXPECT_EQ("/data/rvn", environment.GetSettings().dataDirectory);
}

TEST_F(EnviromentTest, ProxyNeedsAUsableHost) {
    struct Case {
        const char* url;
        bool stored;
    };
    for (const Case c :
         {Case{"http://127.0.0.1:3128", true}, Case{"http://127.0.0.1", true}, Case{"http://localhost:3128", false},
          Case{"http://proxy.test:65535", false}, Case{"", false}, Case{"http://proxy.test:8080/", true}}) {
        SCOPED_TRACE(c.url);
        environment.SetGlobalProxyUrl("http://127.0.0.9:1");
        environment.SetGlobalProxyUrl(c.url);
        EXPECT_EQ(c.stored ? std::string(c.url) : std::string(), environment.GlobalProxyUrl());
    }
}

TEST_F(EnviromentTest, ProxyPasswordIsNeitherLoggedNorShown) {
    std::string logged;
    core::common::Log::Instance()->SetHook(
        [](void* user, uint32_t, const char* format, va_list arguments) {
            char line[1024];
            std::vsnprintf(line, sizeof line, format, arguments);
            *static_cast<std::string*>(user) += line;
        },
        &logged);
    environment.SetGlobalProxyUrl("http://user:secret@127.0.0.1:3128/");
    core::common::Log::Instance()->SetHook(nullptr, nullptr);
    EXPECT_EQ("http://user:secret@127.0.0.1:3128/", environment.GlobalProxyUrl());
    EXPECT_NE(std::string::npos, logged.find("user:***@127.0.0.1:3128"));
    EXPECT_EQ(std::string::npos, logged.find("secret"));
    json::Value out(json::objectValue);
    environment.ToJson(out);
    EXPECT_EQ("http://user:***@127.0.0.1:3128/", out.find("globalProxyUrl").asString());
}

TEST_F(EnviromentTest, ServiceHostsComeFromTheRootDomainsSet) {
    json::Value hostSets(json::objectValue);
    hostSets["demo.test"]["127.0.0.1:7102"] = json::Value("127.0.0.1:18080");
    environment.Load(configWith({{"core.envoriment.hostSets", hostSets}}));
    const std::string selector = Enviroment::kSelectorHost;
    EXPECT_EQ(selector, environment.GetServiceHost(selector));  // no root domain
    Edit(environment).settings.rootDomain = "nowhere.test";
    EXPECT_EQ(selector, environment.GetServiceHost(selector));
    Edit(environment).settings.rootDomain = "partner-a.test";
    EXPECT_EQ("127.0.0.2:7102", environment.GetServiceHost(selector));
    Edit(environment).settings.rootDomain = "hk";
    EXPECT_EQ(selector, environment.GetServiceHost(selector));
    EXPECT_EQ("127.0.0.5:7111", environment.GetServiceHost(Enviroment::kCollectorHost));
    Edit(environment).settings.rootDomain = "demo.test";
    EXPECT_EQ("127.0.0.1:18080", environment.GetServiceHost(selector));
    environment.Clear();
    EXPECT_EQ(selector, environment.GetServiceHost(selector));
}

TEST_F(EnviromentTest, StartupSelectorHostWinsOverTheHostSets) {
    environment.Load(configWith({{"core.envoriment.selectorHost", json::Value("127.0.0.1:19090")}}));
    Edit(environment).settings.rootDomain = "partner-a.test";
    EXPECT_EQ("127.0.0.1:19090", environment.GetServiceHost(Enviroment::kSelectorHost));
    EXPECT_EQ("127.0.0.2:7104", environment.GetServiceHost(Enviroment::kTrackerHost)) << "only the selector moves";
}

TEST_F(EnviromentTest, KeyDataCacheDropsTheOldestEntry) {
    environment.SetKeyData("c", "1");
    environment.SetKeyData("a", "2");
    environment.SetKeyData("b", "3");
    environment.SetKeyData("d", "4");  // "c" was stored first
    std::string data;
    EXPECT_FALSE(environment.GetKeyData("c", data));
    EXPECT_TRUE(environment.GetKeyData("b", data));
    EXPECT_EQ("3", data);
    EXPECT_EQ(3u, environment.KeyDataCount());

    environment.SetKeyData("a", "5");  // a full cache drops its oldest ("a") first
    EXPECT_EQ(3u, environment.KeyDataCount());
    EXPECT_TRUE(environment.GetKeyData("b", data));
    EXPECT_TRUE(environment.GetKeyData("d", data));
    EXPECT_TRUE(environment.GetKeyData("a", data));
    EXPECT_EQ("5", data);
    environment.RemoveKeyData("a");
    EXPECT_FALSE(environment.GetKeyData("a", data));
    json::Value out(json::objectValue);
    environment.ToJson(out);
    EXPECT_EQ(environment.KeyDataCount(), out.find("keyDataCacheCount").asUInt());
}

TEST_F(EnviromentTest, NetworkTypeSwitchesPeerToPeer) {
    struct Case {
        int type;
        int stored;
        bool p2p;
    };
    for (const Case c : {Case{2, 2, false}, Case{3, 3, true}, Case{5, 5, false}, Case{9, 5, false}, Case{-1, 5, false},
                         Case{7, 7, true}, Case{0, 0, true}}) {
        environment.SetNetworkType(c.type);
        EXPECT_EQ(c.stored, environment.NetworkType()) << c.type;
        EXPECT_EQ(c.p2p, environment.P2pEnabled()) << c.type;
    }
    EXPECT_TRUE(environment.IsNetworkNone());
}

TEST_F(EnviromentTest, ChannelSlotsRunOutWithoutTakingOverAnother) {
    for (int i = 0; i < Enviroment::kChannelSlotCount; ++i)
        EXPECT_EQ(i, environment.AcquireChannelSlot(channelIdOf(i)));
    EXPECT_EQ(-1, environment.AcquireChannelSlot(channelIdOf(99)));
    EXPECT_EQ(environment.GetChannelSlot(0), environment.FindChannelSlot(channelIdOf(0)));
    EXPECT_EQ(nullptr, environment.FindChannelSlot(channelIdOf(99)));
    EXPECT_FALSE(environment.ReleaseChannelSlot(channelIdOf(99)));  // frees nobody else's slot
    EXPECT_EQ(environment.GetChannelSlot(0), environment.FindChannelSlot(channelIdOf(0)));
    EXPECT_TRUE(environment.ReleaseChannelSlot(channelIdOf(7)));
    EXPECT_FALSE(environment.ReleaseChannelSlot(channelIdOf(7)));
    EXPECT_EQ(7, environment.AcquireChannelSlot(channelIdOf(50)));
    EXPECT_EQ(nullptr, environment.GetChannelSlot(20));
    EXPECT_EQ(nullptr, environment.GetChannelSlot(-1));
    EXPECT_EQ(nullptr, environment.FindChannelSlot("short"));
    // Only the first 32 characters of an id count.
    EXPECT_EQ(environment.GetChannelSlot(7), environment.FindChannelSlot(channelIdOf(50) + "tail"));
}

TEST_F(EnviromentTest, StateQueriesFindASlotByPlayUrl) {
    const std::string url = "http://127.0.0.1:6991/play?url=x";
    const int index = environment.AcquireChannelSlot(core::common::MD5::HexString(url));
    ChannelStateSlot* slot = environment.GetChannelSlot(index);
    slot->setTotalDuration(90000);
    slot->setDownloadedPercent(0.5);
    ASSERT_EQ(slot, environment.FindChannelSlotByUrl(url));
    EXPECT_EQ(90000, environment.FindChannelSlotByUrl(url)->totalDuration());
    EXPECT_EQ(nullptr, environment.FindChannelSlotByUrl(url + "&other"));
}

TEST_F(EnviromentTest, AppParamsAndClientGeo) {
    Edit(environment).settings.osType = "ios";
    environment.ApplyAppParams({{"app_id", "3015"}, {"app_version", ""}, {"hwtype", "ipad"}, {"ostype", "tv"}});
    EXPECT_EQ("3015", environment.GetSettings().externalAppId);
    EXPECT_EQ(1, environment.GetSettings().appIdNumber);  // not recomputed
    EXPECT_EQ("ipad", environment.GetSettings().deviceType);
    EXPECT_EQ("ios", environment.GetSettings().osType);

    core::supernode::Context context;
    Edit(context).geo.geo = "CN.1.2.3";
    Edit(environment).clientIp = "127.0.0.8";
    environment.SyncClientGeo(context);
    EXPECT_EQ("CN.1.2.3", environment.ClientGeo());
    EXPECT_EQ("127.0.0.8", context.GetGeo().clientIp);
    EXPECT_EQ("", context.GetGeo().geoName);
}

TEST_F(EnviromentTest, LocalAddressesIncludeLoopback) {
    const std::string ips = environment.GetLocalIps(";");
    EXPECT_NE(std::string::npos, (";" + ips + ";").find(";127.0.0.1;")) << ips;
    EXPECT_EQ(std::string::npos, environment.GetHardwareAddresses().find("00-00-00-00-00-00"));
}

TEST_F(EnviromentTest, StateJsonHasEveryField) {
    environment.Load(json::Value(json::objectValue));
    json::Value out(json::objectValue);
    environment.ToJson(out);
    EXPECT_EQ(37u, out.size());
    EXPECT_EQ(1, out.find("networkType").asInt());
    EXPECT_EQ(-1.0, out.find("downloadSpeedRatio").asDouble());
    EXPECT_FALSE(out.isMember("dataDirectory"));
    EXPECT_TRUE(out.find("customMediaParams").isObject());
}
