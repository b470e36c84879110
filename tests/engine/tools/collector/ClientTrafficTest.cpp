#include "engine/tools/collector/ClientTraffic.h"

#include <gtest/gtest.h>

#include "engine/core/json/Value.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/core/supernode/Url.h"
#include "engine/tools/collector/ReportClient.h"
#include "platform/foundation/Asio.h"

#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"

namespace tools::collector {
namespace {

// The loop never runs: a report that goes out stays "sending".
class ClientTrafficTest : public ::testing::Test {
protected:
    std::map<std::string, std::string> ReportKeys() {
        core::supernode::Url url;
        traffic.buildParams(*client, url);
        EXPECT_EQ(url.path, "/ClientTrafficInfo");
        return url.query;
    }

    boost::asio::io_context io;
    core::supernode::Enviroment environment;
    core::supernode::Context context;
    core::supernode::MetaData meta;
    std::shared_ptr<ReportClient> client = std::make_shared<ReportClient>(io, environment, context, meta);
    ClientTraffic traffic;
};

// An interval whose microseconds pass 2^31 must not wrap into "due now".
TEST_F(ClientTrafficTest, ALongIntervalIsNotDueAtOnce) {
    Edit(context).tuning.statReportInterval = 2148;
    traffic.addReceivedBytes(*client, ClientTraffic::kCdn, 0, 100, true);
    EXPECT_FALSE(client->sending());
    EXPECT_EQ(traffic.figures().downloadSizeFromCdn, 100);
}

TEST_F(ClientTrafficTest, ReportsGoOutOnlyWhenSomethingWasCountedAndReportsAreOn) {
    traffic.reportIfDue(*client, true);
    EXPECT_FALSE(client->sending());  // nothing counted yet
    Edit(environment).settings.trafficReport = false;
    traffic.addReceivedBytes(*client, ClientTraffic::kCdn, 0, 100, false);
    traffic.reportIfDue(*client, true);
    EXPECT_FALSE(client->sending());
    Edit(environment).settings.trafficReport = true;
    traffic.reportIfDue(*client, true);
    EXPECT_TRUE(client->sending());
    EXPECT_EQ(traffic.figures().downloadSizeFromCdn, 0);  // a new period
}

// The local traffic route reads the counters; the periodic report must
// still see every byte.
TEST_F(ClientTrafficTest, ReadingTheCountersLeavesThemForTheReport) {
    traffic.addReceivedBytes(*client, ClientTraffic::kWebsocket, 3, 700, false);
    json::Value first;
    json::Value second;
    traffic.toJsonWithServers(first);
    traffic.toJsonWithServers(second);
    EXPECT_EQ(second["downloadSizeByWebsocket"].asInt64(), 700);
    EXPECT_EQ(second["downloadSizeByWebsocketFromBox"].asInt64(), 700);
    EXPECT_EQ(ReportKeys()["bsize-rvn"], "700");
}

TEST_F(ClientTrafficTest, ReportKeysFollowTheCounters) {
    Edit(context).connections.p2pRtmfpPeerId.clear();          // the RTMFP server is not connected
    Edit(context).connections.trackerServerConnectedTime = 5;  // the tracker is
    Edit(context).connections.websocketTotalNodeCount = 4;
    traffic.updateSessionCount(*client, ClientTraffic::kRtmfp, 3, false);
    traffic.updateSessionCount(*client, ClientTraffic::kWebsocket, 2, false);
    traffic.updateSessionCount(*client, ClientTraffic::kWebsocket, 3, false);
    traffic.addReceivedBytes(*client, ClientTraffic::kRtmfp, 7, 50, false);  // kind 7 counts as PC
    traffic.addReceivedBytes(*client, ClientTraffic::kLocalCache, 0, 60, false);
    traffic.addChecksumResult(*client, ClientTraffic::kWebrtc, 2, 1, false);
    traffic.addDiscardedBytes(*client, ClientTraffic::kWebsocket, 30, false);
    traffic.addUploadBytes(*client, ClientTraffic::kRtmfp, 0, 90, false);
    const auto keys = ReportKeys();
    const std::pair<const char*, const char*> expected[] = {
        {"dnode", "-1"}, {"lnode", "0"},      {"dnode-rvn", "2.5"}, {"lnode-rvn", "4"},
        {"dsize", "50"}, {"lsize-rvn", "60"}, {"chk0", "2"},        {"chk1", "1"},
        {"chk4", "0"},   {"lpsize", "30"},    {"up-rtmfp", "90"},   {"upnp", "2"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(keys.at(key), value) << key;
}

}  // namespace
}  // namespace tools::collector
