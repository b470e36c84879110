#include "engine/tools/collector/ReportClient.h"

#include <gtest/gtest.h>

#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/MetaData.h"
#include "platform/foundation/Asio.h"

namespace tools::collector {
namespace {

class ReportClientTest : public ::testing::Test {
protected:
    boost::asio::io_context io;
    core::supernode::Enviroment environment;
    core::supernode::Context context;
    core::supernode::MetaData meta;
    ReportClient client{io, environment, context, meta};
};

// Nothing drains the queues yet: a long channel keeps the newest reports
// only, up to the bound, in the order they came.
TEST_F(ReportClientTest, QueuesKeepTheNewestReportsUpToTheBound) {
    const size_t sent = ReportClient::kMaxQueuedReports * 3 + 7;
    for (size_t i = 0; i < sent; ++i) {
        ClientStage stage(nullptr);
        stage.type = static_cast<int32_t>(i);
        client.sendStage(stage);
        AdMonitorReport report;
        report.segmentId = std::to_string(i);
        client.sendAdMonitorReport(report);
    }
    ASSERT_EQ(client.queuedStages().size(), ReportClient::kMaxQueuedReports);
    ASSERT_EQ(client.queuedMonitorReports().size(), ReportClient::kMaxQueuedReports);
    const size_t oldestKept = sent - ReportClient::kMaxQueuedReports;
    EXPECT_EQ(client.queuedStages().front().type, static_cast<int32_t>(oldestKept));
    EXPECT_EQ(client.queuedStages().back().type, static_cast<int32_t>(sent - 1));
    EXPECT_EQ(client.queuedMonitorReports().front().segmentId, std::to_string(oldestKept));
    EXPECT_EQ(client.queuedMonitorReports().back().segmentId, std::to_string(sent - 1));

    client.stop();
    EXPECT_TRUE(client.queuedStages().empty());
    EXPECT_TRUE(client.queuedMonitorReports().empty());
}

}  // namespace
}  // namespace tools::collector
