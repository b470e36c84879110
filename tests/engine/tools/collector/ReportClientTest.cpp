#include "engine/tools/collector/ReportClient.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/tools/collector/ClientTraffic.h"
#include "platform/foundation/Asio.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/core/supernode/MetaDataTestAccess.h"
#include "tests/engine/tools/collector/CollectorProcess.h"

using core::supernode::MetaDataTestAccess;

namespace tools::collector {
namespace {

using collectortest::CollectorProcess;

class ReportClientTest : public ::testing::Test {
protected:
    // Points the statistics host at the collector's port.
    std::shared_ptr<ReportClient> ClientFor(const CollectorProcess& collector) {
        Edit(environment).settings.rootDomain = "collector.test";
        Edit(environment).settings.hostSets["collector.test"][core::supernode::Enviroment::kStatisticsHost] =
            "127.0.0.1:" + std::to_string(collector.port());
        return std::make_shared<ReportClient>(io, environment, context, meta);
    }

    // Runs the loop until the collector holds count requests (at most 30 s).
    std::vector<json::Value> WaitForRequests(const CollectorProcess& collector, size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<json::Value> requests;
        while ((requests = collector.Requests()).size() < count && std::chrono::steady_clock::now() < deadline) {
            io.run_for(std::chrono::milliseconds(20));
        }
        return requests;
    }

    boost::asio::io_context io;
    core::supernode::Enviroment environment;
    core::supernode::Context context;
    core::supernode::MetaData meta;
    std::shared_ptr<ReportClient> client = std::make_shared<ReportClient>(io, environment, context, meta);
};

// Nothing answers while the loop does not run: one report is under way and
// the queue keeps only the newest reports, up to the bound, in order.
TEST_F(ReportClientTest, QueuesKeepTheNewestReportsUpToTheBound) {
    const size_t sent = ReportClient::kMaxQueuedReports * 3 + 7;
    for (size_t i = 0; i < sent; ++i) {
        ClientStage stage(nullptr);
        stage.type = static_cast<int32_t>(i);
        client->sendStage(stage);
        AdMonitorReport report;
        report.url = "http://127.0.0.1:9/m?n=" + std::to_string(i);
        report.segmentId = std::to_string(i);
        client->sendAdMonitorReport(report);
    }
    EXPECT_TRUE(client->sending());
    ASSERT_EQ(client->pendingReports().size(), ReportClient::kMaxQueuedReports);
    EXPECT_EQ(client->pendingReports().back(), "http://127.0.0.1:9/m?n=" + std::to_string(sent - 1));
    ASSERT_EQ(client->recentStages().size(), ReportClient::kMaxQueuedReports);
    const size_t oldestKept = sent - ReportClient::kMaxQueuedReports;
    EXPECT_EQ(client->recentStages().front().type, static_cast<int32_t>(oldestKept));
    EXPECT_EQ(client->recentMonitorReports().back().segmentId, std::to_string(sent - 1));

    client->stop();
    EXPECT_TRUE(client->pendingReports().empty());
    EXPECT_FALSE(client->sending());
}

TEST_F(ReportClientTest, NumberedReportsReachTheCollectorAsGets) {
    CollectorProcess collector("answer");
    ASSERT_GT(collector.port(), 0);
    Edit(context).settings.t3partyAppChannel = "channel-7";
    Edit(context).settings.custid = "customer-3";
    MetaDataTestAccess(meta).origin.type = core::supernode::MetaData::kTypeLive;
    auto reporter = ClientFor(collector);
    reporter->reportStage(11, 0, "127.0.0.5:8080", 25000);
    ClientTraffic traffic;
    traffic.addReceivedBytes(*reporter, ClientTraffic::kCdn, 0, 4096, false);
    traffic.reportIfDue(*reporter, true);

    const auto requests = WaitForRequests(collector, 2);
    ASSERT_EQ(requests.size(), 2u);
    const json::Value& stage = requests[0];
    EXPECT_EQ(stage["method"].asString(), "GET");
    EXPECT_EQ(stage["path"].asString(), "/ClientStageInfo");
    const json::Value& keys = stage["query"];
    EXPECT_EQ(keys["act"].asString(), "11");
    EXPECT_EQ(keys["ip"].asString(), "127.0.0.5");
    EXPECT_EQ(keys["port"].asString(), "8080");
    EXPECT_EQ(keys["utime"].asString(), "25");
    EXPECT_EQ(keys["ver"].asString(), "rvn.0.9.86");
    EXPECT_EQ(keys["ch"].asString(), "channel-7");
    EXPECT_EQ(keys["custid"].asString(), "customer-3");
    EXPECT_FALSE(keys.isMember("gdur"));  // a live channel has no duration
    const json::Value& report = requests[1];
    EXPECT_EQ(report["path"].asString(), "/ClientTrafficInfo");
    EXPECT_EQ(report["query"]["csize"].asString(), "4096");
    EXPECT_EQ(report["query"]["chk4"].asString(), "0");
    EXPECT_EQ(report["query"]["play"].asString(), "1");
}

// The named form posts its keys; "custid" carries the customer id of the
// play URL, never its channel name.
TEST_F(ReportClientTest, NamedReportsArePostedWithTheCustomerId) {
    CollectorProcess collector("answer");
    ASSERT_GT(collector.port(), 0);
    Edit(environment).settings.playFrameStageReport = true;
    Edit(context).settings.t3partyAppChannel = "channel-7";
    Edit(context).settings.custid = "customer-3";
    auto reporter = ClientFor(collector);
    reporter->reportStage(4, 0, "", 0);

    const auto requests = WaitForRequests(collector, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"].asString(), "POST");
    EXPECT_EQ(requests[0]["path"].asString(), "/rvn");
    EXPECT_EQ(requests[0]["query"]["random"].asString().size(), 16u);
    const std::string body = requests[0]["body"].asString();
    EXPECT_NE(body.find("act=unknow"), std::string::npos) << body;
    EXPECT_NE(body.find("custid=customer-3"), std::string::npos) << body;
    EXPECT_EQ(body.find("channel-7"), std::string::npos) << body;
}

// A collector that takes the request and never answers holds each report for
// the send time-out (10 s); then the next one goes out.
TEST_F(ReportClientTest, ASilentCollectorDelaysTheNextReportByTheTimeout) {
    CollectorProcess collector("hang");
    ASSERT_GT(collector.port(), 0);
    auto reporter = ClientFor(collector);
    reporter->reportStage(0, 0, "", 0);
    reporter->reportStage(1, 0, "", 0);

    const auto requests = WaitForRequests(collector, 2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["query"]["act"].asString(), "0");
    EXPECT_EQ(requests[1]["query"]["act"].asString(), "1");
    const double gap = requests[1]["time"].asDouble() - requests[0]["time"].asDouble();
    EXPECT_GE(gap, 9.5);
    EXPECT_LT(gap, 15.0);
}

}  // namespace
}  // namespace tools::collector
