#include <gtest/gtest.h>

#include "engine/core/json/Json.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/Enviroment.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/support/TestSupport.h"

using core::supernode::Context;
using core::supernode::Enviroment;
using core::supernode::Url;

namespace {

class ContextTest : public testing::Test {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    void build(const std::string& playUrl) {
        Url url;
        url.Parse(playUrl);
        context.BuildRequestParams(url, environment);
    }

    static json::Value parsed(const std::string& text) {
        json::Value value;
        EXPECT_TRUE(json::parse(value, text));
        return value;
    }

    Enviroment environment;
    Context context;
};

}  // namespace

TEST_F(ContextTest, RequestParamsComeFromThePlayUrl) {
    build(
        "http://127.0.0.1:6991/"
        "play?hwtype=ipad&ostype=ios&termid=3&platid=10&splatid=1001&vtype=mp4"
        "&stream_id=s1&uuid=u1&ch=c1&custid=k1");
    EXPECT_EQ("IPAD", context.GetSettings().deviceType);
    EXPECT_EQ("ios", context.GetSettings().osType);
    EXPECT_EQ(3, context.GetSettings().terminalType);
    EXPECT_EQ("10", context.GetSettings().platformId);
    EXPECT_EQ("1001", context.GetSettings().subPlatformId);
    EXPECT_EQ("mp4", context.GetSettings().videoType);
    EXPECT_EQ("s1", context.GetSettings().streamId);
    EXPECT_EQ("u1", context.GetSettings().appUuid);
    EXPECT_EQ("c1", context.GetSettings().t3partyAppChannel);
    EXPECT_EQ("k1", context.GetSettings().custid);
    EXPECT_EQ("RVN-0.9.86", context.GetSettings().moduleVersion);
    EXPECT_EQ("/play", context.GetSettings().playUrl.path);
    EXPECT_TRUE(context.GetSettings().additionalParams.empty());

    for (const auto& [query, expected] : {std::pair{"", 1}, std::pair{"?termid=x", 1}, std::pair{"?termid=7", 7}}) {
        build(std::string("http://h/p") + query);
        EXPECT_EQ(expected, context.GetSettings().terminalType) << query;
    }
}

TEST_F(ContextTest, EnvironmentValuesWinWhenSet) {
    Edit(environment).settings.deviceType = "TV";
    environment.SetVodStorageMemoryOnly(true);
    environment.SetCdnKeepAlive(false);
    environment.SetSpecialPlayerTimeLimit(40);
    environment.SetDownloadSpeedRatio(1.5);
    build("http://h/p?hwtype=ipad&ostype=ios");
    EXPECT_EQ("TV", context.GetSettings().deviceType);
    EXPECT_EQ("ios", context.GetSettings().osType);
    EXPECT_TRUE(context.GetSettings().vodStorageMemoryOnly);
    EXPECT_FALSE(context.GetTuning().cdnKeepAlive);
    EXPECT_EQ(40, context.GetTuning().specialPlayerTimeLimit);
    EXPECT_EQ(0, context.GetTuning().specialPlayerTimeOffset);
    EXPECT_EQ(1.5, context.GetTuning().downloadSpeedRatio);
}

TEST_F(ContextTest, AdditionalParamsEncodeControlBytes) {
    build("http://h/p?p1=a%20b");
    EXPECT_EQ("a b", context.GetSettings().addtionalParam1);
    EXPECT_EQ("p1=a%20b&p2=&p3=", context.GetSettings().additionalParams);
    build("http://h/p?p3=x");
    EXPECT_EQ("p1=&p2=&p3=x", context.GetSettings().additionalParams);
    build("http://h/p");
    EXPECT_EQ("", context.GetSettings().additionalParams);
}

TEST_F(ContextTest, CustomParamsApplyInOrder) {
    context.ApplyCustomParams(parsed(R"({"mcdn": "1", "ccdn": "5", "dsratio": "0.75", "debug": true})"),
                              parsed(R"({"cdnMultiRequest": false})"), {{"user-agent", "Player/1"}});
    EXPECT_TRUE(context.GetSettings().cdnMultiRequest);  // the play parameter comes last
    EXPECT_EQ(5, context.GetSettings().cdnMultiMaxHost);
    EXPECT_EQ(0.75, context.GetTuning().downloadSpeedRatio);
    EXPECT_TRUE(context.GetSettings().debug);
    EXPECT_EQ("Player/1", context.GetSettings().userAgent);

    context.ApplyCustomParams(json::Value(), parsed(R"({"cdnMultiRequest": 0})"), {{"user-agent", "Other"}});
    EXPECT_FALSE(context.GetSettings().cdnMultiRequest);
    EXPECT_EQ("Player/1", context.GetSettings().userAgent);  // kept once set
}

TEST_F(ContextTest, SchedulerReplyGivesGeoAndQos) {
    context.ParseGslbNodes(parsed(R"({"geo": "CN.1.1.1", "desc": "home", "remote": "127.0.0.9",
                                      "location": "http://127.0.0.1/x?qos=4", "nodelist": [1]})"),
                           false);
    EXPECT_EQ("CN", context.GetGeo().geoCountry);
    EXPECT_EQ(17230, context.GetGeo().geoCountryCode);
    EXPECT_EQ(1, context.GetGeo().geoProvince);
    EXPECT_EQ(1, context.GetGeo().geoCity);
    EXPECT_EQ(1, context.GetGeo().geoIsp);
    EXPECT_EQ(4, context.GetGeo().qos);
    EXPECT_EQ("home", context.GetGeo().geoName);
    EXPECT_EQ("127.0.0.9", context.GetGeo().clientIp);

    context.ParseGslbNodes(parsed(R"({"geo": " US", "location": "http://h/x"})"), false);
    EXPECT_EQ(21843, context.GetGeo().geoCountryCode);
    EXPECT_EQ(1, context.GetGeo().geoProvince);  // unchanged
    EXPECT_EQ(-1, context.GetGeo().qos);

    context.ParseGslbNodes(parsed(R"({"remote": "127.0.0.7"})"), false);
    EXPECT_EQ("", context.GetGeo().geo);
    EXPECT_EQ("US", context.GetGeo().geoCountry);
    EXPECT_EQ("", context.GetGeo().geoName);
}

TEST_F(ContextTest, PoolReplyKeepsTheChannelsNodeList) {
    context.ParseGslbNodes(parsed(R"({"nodelist": ["a"], "geo": "CN"})"), false);
    context.ParseGslbNodes(parsed(R"({"nodelist": ["b"], "geo": "HK"})"), true);
    EXPECT_EQ("a", context.GetGeo().gslbReply.find("nodelist").get(0u).asString());
    EXPECT_EQ("HK", context.GetGeo().gslbReply.find("geo").asString());

    Context fresh;
    fresh.ParseGslbNodes(parsed(R"({"nodelist": ["b"]})"), true);
    EXPECT_EQ("b", fresh.GetGeo().gslbReply.find("nodelist").get(0u).asString());
}

TEST_F(ContextTest, ResetStatsClearsPeerState) {
    Edit(context).connections.p2pPeerId = "peer";
    Edit(context).connections.trackerServerHost = "127.0.0.1:80";
    Edit(context).connections.rtmfpServerConnectedTime = 5;
    Edit(context).tuning.p2pMaxPeers = 3;
    context.ResetStats();
    EXPECT_EQ("", context.GetConnections().p2pPeerId);
    EXPECT_EQ("", context.GetConnections().trackerServerHost);
    EXPECT_EQ(0, context.GetConnections().rtmfpServerConnectedTime);
    EXPECT_EQ(3, context.GetTuning().p2pMaxPeers);
}

TEST_F(ContextTest, StateJsonIsReadByPython) {
    build("http://h/p?p1=x");
    Edit(context).connections.upnpMapCompleteTime = 1LL << 40;
    json::Value out(json::objectValue);
    context.ToJson(out);
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "context.json", json::toCompactString(out));
    std::string checked;
    ASSERT_EQ(
        0, testsupport::runCommand("python3 -c \"import json, sys; d = json.load(open(sys.argv[1])); "
                                   "print(len(d), d['upnpMapCompleteTime'], d['p2pFetchRate'], d['addtionalParam1'], "
                                   "d['terminalType'], d['cdnMultiRequest'])\" " +
                                       (dir / "context.json").string(),
                                   &checked));
    EXPECT_EQ("72 1099511627776 0.1 x 1 True\n", checked);
}

TEST_F(ContextTest, GzipHelpersRoundTrip) {
    const std::string body(5000, 'z');
    std::string packed, unpacked;
    ASSERT_EQ(0, Context::GzipCompress(body.data(), body.size(), packed, 9, true));
    ASSERT_EQ(0, Context::GzipDecompress(packed.data(), packed.size(), unpacked, true));
    EXPECT_EQ(body, unpacked);
}
