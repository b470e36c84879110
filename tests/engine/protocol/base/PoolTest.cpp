#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/supernode/HttpDownloader.h"
#include "engine/protocol/TransportFactory.h"
#include "engine/protocol/base/Manager.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/cdn/Manager.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/core/supernode/HttpDownloaderTestAccess.h"
#include "tests/engine/core/supernode/HttpTestPeer.h"
#include "tests/engine/protocol/ChannelStandIn.h"
#include "tests/engine/protocol/base/PoolTestAccess.h"
#include "tests/support/EngineLoop.h"

namespace protocoltest {
namespace {

using core::supernode::Enviroment;
using core::supernode::HttpDownloader;
using protocol::base::Manager;
using protocol::base::Pool;

// A P2P transport that only remembers whether it is open.
class FakeP2pManager : public Manager {
public:
    using Manager::Manager;
    bool Open() override { return opened = true; }
    bool Close() override {
        opened = false;
        return true;
    }
    bool opened = false;
};

// A pool whose P2P transports are fakes.
class FakeTransportPool : public Pool {
public:
    using Pool::Pool;

protected:
    std::shared_ptr<Manager> CreateP2pManager(int32_t protocolType) override {
        return std::make_shared<FakeP2pManager>(IoService(), this, Listener(), protocolType);
    }
};

std::string Success(const std::string& extra = "") {
    return R"({"result":"success","value":{"rtmfpId":"127.0.0.1:1935","proxyId":"127.0.0.1:81",)"
           R"("maxPeers":0,"urgentSize":4)" +
           extra + "}}";
}

class PoolTest : public ::testing::Test, protected ChannelStandIn {
protected:
    void SetUp() override {
        meta.SetP2pGroupId("group-1");
        Edit(context).geo.geo = "CN.1.1.1";  // known: the pool goes straight to the selector
        pool = std::make_shared<FakeTransportPool>(environment, context, meta, io, &listener, protocol::MakeTransport);
    }

    // Completes the request in flight with this outcome (code 0: no answer).
    void Deliver(int code, const std::string& body) {
        ASSERT_TRUE(Edit(*pool).download) << "no request in flight";
        auto fake = std::make_shared<HttpDownloader>(io, pool.get());
        fake->SetLogLabels(Edit(*pool).download->Tag());
        auto answer = Edit(*fake);
        answer.target.url = Edit(*pool).download->GetTarget().url;
        answer.response.succeeded = code > 0;
        answer.response.responseCode = code;
        answer.response.responseBody = body;
        answer.response.remoteAddress = "127.0.0.9:80";
        Edit(*pool).download->Stop();
        Edit(*pool).download = fake;
        pool->OnHttpComplete(fake.get());
    }

    std::vector<int32_t> ManagerTypes() const {
        std::vector<int32_t> types;
        for (const auto& manager : pool->Managers()) types.push_back(manager->protocolType);
        return types;
    }

    bool CdnOpen() const { return std::static_pointer_cast<protocol::cdn::Manager>(pool->Managers().front())->opened; }

    std::shared_ptr<Pool> pool;
};

TEST_F(PoolTest, AsksSchedulerThenSelectorOverHttpAndOpensTheP2pManagers) {
    Edit(context).geo.geo.clear();
    Edit(context).settings.playType = "vod";
    Edit(context).settings.moduleVersion = "0.9.86";
    Edit(environment).settings.deviceType = "pad x";
    Edit(environment).settings.appIdNumber = 7;
    supernodetest::HttpTestPeer service(io, [](const std::string& request) {
        const std::string body = request.rfind("GET /recommend?format=1 ", 0) == 0
                                     ? R"({"geo":"CN.2.3.4","desc":"Somewhere","remote":"127.0.0.5"})"
                                     : Success();
        return std::vector<std::string>{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                        "\r\n\r\n" + body};
    });
    const std::string host = "127.0.0.1:" + std::to_string(service.port());
    Edit(environment).settings.rootDomain = "test";
    Edit(environment).settings.hostSets["test"] = {{Enviroment::kSchedulerHost, host},
                                                   {Enviroment::kSelectorHost, host}};

    pool->Initialize();
    ASSERT_TRUE(testsupport::runEngineUntil(io, [&] { return !listener.selectorOpens.empty(); }));

    ASSERT_EQ(service.requests().size(), 2u);
    const std::string& query = service.requests()[1];
    const std::string expected =
        "GET /query?groupId=group-1&type=vod&module=rvn&version=0.9.86&geo=CN.2.3.4&isp=4"
        "&country=17230&province=2&city=3&area=0&appid=7&mac=";
    EXPECT_EQ(query.substr(0, expected.size()), expected);
    EXPECT_NE(query.find("&hwtype=pad%20x HTTP/1.1\r\n"), std::string::npos) << query;
    EXPECT_EQ(listener.selectorOpens, std::vector<int32_t>{0});
    EXPECT_EQ(ManagerTypes(), (std::vector<int32_t>{1, 2, 3}));
    for (size_t i = 1; i < pool->Managers().size(); ++i) {
        EXPECT_TRUE(std::static_pointer_cast<FakeP2pManager>(pool->Managers()[i])->opened);
        EXPECT_EQ(pool->Managers()[i]->maxPeers, 1);  // "maxPeers" 0 is raised to 1
    }
    EXPECT_EQ(environment.ClientGeo(), "CN.2.3.4");
    EXPECT_EQ(context.GetConnections().rtmfpServerHost, "127.0.0.1:1935");
    EXPECT_EQ(context.GetConnections().trackerServerHost, "127.0.0.1:81");  // no trackerId: the proxy
    EXPECT_EQ(context.GetTuning().p2pUrgentSize, 4);
    EXPECT_FALSE(Edit(*pool).download);
}

TEST_F(PoolTest, SelectorValueRules) {
    const struct {
        std::string extra;
        int heartbeat;
        int rangeInterval;
        double speedRatio;
    } cases[] = {
        {R"(,"hbInterval":1,"p2pShareRangeInterval":1)", 2, 2, -1.0},
        {R"(,"hbInterval":2,"p2pShareRangeInterval":2,"downloadSpeedRatio":1.5)", 2, 2, 1.5},
        {R"(,"hbInterval":5,"p2pShareRangeInterval":7)", 5, 7, -1.0},
        {"", 30, 5, -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        Edit(context).tuning.p2pHeartbeatInterval = 30;
        Edit(context).tuning.p2pShareRangeInterval = 5;
        Edit(context).tuning.downloadSpeedRatio = -1.0;
        pool->Initialize();
        Deliver(200, Success(c.extra));
        EXPECT_EQ(context.GetTuning().p2pHeartbeatInterval, c.heartbeat);
        EXPECT_EQ(context.GetTuning().p2pShareRangeInterval, c.rangeInterval);
        EXPECT_DOUBLE_EQ(context.GetTuning().downloadSpeedRatio, c.speedRatio);
    }
    // A ratio set by the environment is never overridden.
    environment.SetDownloadSpeedRatio(2.0);
    pool->Initialize();
    Deliver(200, Success(R"(,"downloadSpeedRatio":1.5)"));
    EXPECT_DOUBLE_EQ(context.GetTuning().downloadSpeedRatio, -1.0);

    pool->Initialize();
    Deliver(200, Success(R"(,"storageLiveMemory":true,"storageVodMemory":"1","cdnKeepAlive":false)"));
    EXPECT_TRUE(environment.LiveStorageMemoryOnly());
    EXPECT_TRUE(environment.VodStorageMemoryOnly());
    EXPECT_FALSE(environment.CdnKeepAlive());
    EXPECT_FALSE(context.GetTuning().cdnKeepAlive);
}

TEST_F(PoolTest, WhichManagersTheSwitchesOpen) {
    const struct {
        const char* what;
        bool environmentRtmfpOff;
        bool environmentWebsocketOff;
        std::string extra;
        int networkType;
        std::vector<int32_t> types;
        bool cdnOpen;
    } cases[] = {
        {"all allowed", false, false, "", 3, {1, 2, 3}, true},
        {"environment switches", true, true, "", 3, {1}, true},
        {"force beats the environment", true, true, R"(,"force":true)", 3, {1, 2, 3}, true},
        {"force does not beat the selector",
         true,
         false,
         R"(,"force":true,"protocols":{"rtmfp":{"disabled":true}})",
         3,
         {1, 3},
         true},
        {"selector closes the CDN", false, false, R"(,"protocols":{"cdn":{"disabled":true}})", 3, {1, 2, 3}, false},
        {"mobile network", false, false, "", 2, {1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        environment.SetProtocolRtmfpDisabled(c.environmentRtmfpOff);
        environment.SetProtocolWebsocketDisabled(c.environmentWebsocketOff);
        Edit(environment).networkType = c.networkType;
        pool->Initialize();
        Deliver(200, Success(c.extra));
        EXPECT_EQ(ManagerTypes(), c.types);
        EXPECT_EQ(CdnOpen(), c.cdnOpen);
    }
}

TEST_F(PoolTest, P2pManagersOpenLaterAfterASwitchToWifi) {
    Edit(environment).networkType = 2;
    pool->Initialize();
    Deliver(200, Success());
    EXPECT_EQ(ManagerTypes(), std::vector<int32_t>{1});
    environment.SetNetworkType(3);
    pool->OpenP2pManagers();
    EXPECT_EQ(ManagerTypes(), (std::vector<int32_t>{1, 2, 3}));

    Edit(context).connections.rtmfpServerConnectedTime = 5;
    pool->CloseP2pManagers();
    EXPECT_EQ(ManagerTypes(), std::vector<int32_t>{1});
    EXPECT_EQ(context.GetConnections().rtmfpServerConnectedTime, 0);
    EXPECT_FALSE(pool->IsP2pOpen());

    pool->Reselect();
    ASSERT_TRUE(Edit(*pool).download);
    EXPECT_EQ(Edit(*pool).download->Tag(), Pool::kSelectorTag);
    EXPECT_EQ(pool->SelectorTime(), 0);
}

TEST_F(PoolTest, WithoutAGroupIdThereIsNoSelectorAndNoP2p) {
    meta.SetP2pGroupId("");
    pool->Initialize();
    EXPECT_FALSE(Edit(*pool).download);
    pool->OpenP2pManagers();
    EXPECT_EQ(ManagerTypes(), std::vector<int32_t>{1});

    Edit(context).geo.geo.clear();  // the scheduler is asked, and falls back after two failures
    pool->Initialize();
    Deliver(0, "");
    Deliver(500, "");
    EXPECT_EQ(context.GetGeo().geo, "CN.1.1.1");
    EXPECT_FALSE(Edit(*pool).download);
}

TEST_F(PoolTest, SchedulerIsRetriedOnceOnAFixedServerThenFallsBack) {
    Edit(context).geo.geo.clear();
    pool->Initialize();
    ASSERT_TRUE(Edit(*pool).download);
    EXPECT_EQ(Edit(*pool).download->Tag(), Pool::kGslbTag);
    EXPECT_TRUE(Edit(*pool).download->ServerAddress().empty());

    Deliver(200, "not json");
    EXPECT_EQ(Edit(*pool).gslbTries, 1);
    ASSERT_TRUE(Edit(*pool).download);
    const std::string server = Edit(*pool).download->ServerAddress();
    EXPECT_TRUE(server == "127.0.0.1" || server == "127.0.0.2" || server == "127.0.0.3") << server;

    pool->OnGslbTimeout(0);  // the 5 s time-out of the retry
    EXPECT_EQ(Edit(*pool).gslbTries, 2);
    EXPECT_EQ(context.GetGeo().geo, "CN.1.1.1");
    EXPECT_EQ(context.GetGeo().geoName, "Default GEO");
    EXPECT_EQ(context.GetGeo().gslbReply.find("errinfo").asString(), "Direct Meta");
    ASSERT_TRUE(Edit(*pool).download);
    EXPECT_EQ(Edit(*pool).download->Tag(), Pool::kSelectorTag);
}

TEST_F(PoolTest, RedirectsAreFollowedThreeTimesInARow) {
    pool->Initialize();
    for (int redirect = 1; redirect <= 4; ++redirect) {
        const std::string host = "127.0.0." + std::to_string(10 + redirect) + ":80";
        Deliver(200, R"({"result":"redirect","value":{"mselectorId":")" + host + R"("}})");
        EXPECT_EQ(Edit(*pool).redirectCount, redirect % 4);
        if (redirect < 4) {
            ASSERT_TRUE(Edit(*pool).download);
            EXPECT_EQ(Edit(*pool).download->GetTarget().url.rfind("http://" + host + "/query?", 0), 0u);
        } else {
            EXPECT_FALSE(Edit(*pool).download);  // waits for the time-out
        }
    }
    pool->OnSelectorTimeout(0);
    ASSERT_TRUE(Edit(*pool).download);
    EXPECT_EQ(Edit(*pool).download->GetTarget().url.rfind(std::string("http://") + Enviroment::kSelectorHost, 0), 0u);
}

TEST_F(PoolTest, RefusedAnswersWaitForTheTimeoutAndStaleOnesAreIgnored) {
    pool->Initialize();
    for (const char* refused : {R"({"result":"failed"})", "[1,2]", R"("success")", "{"}) {
        ASSERT_TRUE(Edit(*pool).download) << refused;
        Deliver(200, refused);
        EXPECT_FALSE(Edit(*pool).download);
        pool->OnSelectorTimeout(0);
    }
    EXPECT_TRUE(listener.selectorOpens.empty());
    EXPECT_EQ(Edit(*pool).selectorTries, 4);
    Deliver(200, R"({"result":"failed"})");
    pool->OnSelectorTimeout(0);
    EXPECT_EQ(Edit(*pool).selectorTries, 5);
    ASSERT_TRUE(Edit(*pool).download);

    auto stale = std::make_shared<HttpDownloader>(io, pool.get());
    stale->SetLogLabels(Pool::kSelectorTag);
    Edit(*stale).response.succeeded = true;
    Edit(*stale).response.responseCode = 200;
    Edit(*stale).response.responseBody = Success();
    pool->OnHttpComplete(stale.get());
    EXPECT_TRUE(listener.selectorOpens.empty());

    pool->CancelRequest();
    pool->OnSelectorTimeout(0);
    EXPECT_FALSE(Edit(*pool).download);
    EXPECT_TRUE(pool->Managers().empty());
}

TEST_F(PoolTest, RestartPutsAFreshCdnManagerFirst) {
    pool->Initialize();
    Deliver(200, Success());
    const auto old = pool->Managers().front();
    pool->RestartCdnManager();
    EXPECT_EQ(ManagerTypes(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_NE(pool->Managers().front(), old);
    EXPECT_FALSE(std::static_pointer_cast<protocol::cdn::Manager>(old)->opened);
    EXPECT_TRUE(CdnOpen());
}

}  // namespace
}  // namespace protocoltest
