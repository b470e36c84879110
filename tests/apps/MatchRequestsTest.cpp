#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace {

// scripts/match-requests picks out of the demo service's log what one match
// page asked: its episode, its own streams' information and the CDN
// requests of that kind of stream, not another match's that the live hall
// played meanwhile.
TEST(MatchRequests, ListsOnlyTheRequestsOfTheOpenedMatch) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "requests.log", R"({"path": "/sms/ipad/v1/episodes/9201", "query": "caller=1014"}
{"path": "/sms/app/v1/play2/vod", "query": "vid=rec-9201&caller=1014"}
{"path": "/cdn/gslb/vod/demo", "query": "quality=800"}
{"path": "/sms/ipad/v1/episodes/9202", "query": "caller=1014"}
{"path": "/sms/app/v1/play2/live", "query": "liveid=live-9202"}
{"path": "/cdn/gslb/live/demo-live", "query": "quality=1000&stream_id=demo-live"}
{"path": "/cdn/node1/live/demo-live/seg3.ts", "query": ""}
{"path": "/pictures/teams/503.png", "query": ""}
)");
    const std::string script = std::string(WN_SOURCE_ROOT) + "/scripts/match-requests";
    const std::string episodes = std::string(WN_SOURCE_ROOT) + "/testdata/demo-service/static/episodes.json";
    std::string shown;
    ASSERT_EQ(testsupport::runCommand(
                  "'" + script + "' '" + (dir / "requests.log").string() + "' 9201 '" + episodes + "'", &shown),
              0);
    EXPECT_EQ(shown,
              "  GET /sms/ipad/v1/episodes/9201?caller=1014\n"
              "  GET /sms/app/v1/play2/vod?vid=rec-9201&caller=1014\n"
              "  GET /cdn/gslb/vod/demo?quality=800\n");
    ASSERT_EQ(testsupport::runCommand(
                  "'" + script + "' '" + (dir / "requests.log").string() + "' 9202 '" + episodes + "'", &shown),
              0);
    EXPECT_EQ(shown,
              "  GET /sms/ipad/v1/episodes/9202?caller=1014\n"
              "  GET /sms/app/v1/play2/live?liveid=live-9202\n"
              "  GET /cdn/gslb/live/demo-live?quality=1000&stream_id=demo-live\n"
              "  GET /cdn/node1/live/demo-live/seg3.ts?\n");
}

}  // namespace
