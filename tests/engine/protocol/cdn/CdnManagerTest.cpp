#include <string>
#include <vector>

#include "engine/core/json/Json.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/protocol/cdn/CdnSessionFixture.h"

namespace protocoltest {
namespace {

using protocol::cdn::Session;

constexpr const char* kMetaUrl = "http://127.0.0.1:9/index.m3u8";

class CdnManagerTest : public CdnSessionFixture {
protected:
    void SetUp() override {
        CdnSessionFixture::SetUp();
        meta.SetMetaUrl(kMetaUrl);
        meta.SetBaseUrl(kMetaUrl);
    }

    void SetNodes(const std::string& reply) { ASSERT_TRUE(json::parse(Edit(context).geo.gslbReply, reply)); }

    std::vector<std::string> RemoteIds() const {
        std::vector<std::string> ids;
        for (const auto& session : manager->sessions) ids.push_back(session->remoteId);
        return ids;
    }
};

TEST_F(CdnManagerTest, BuildsOneSessionPerUsableNodeUpToTheLimit) {
    const std::string fourNodes = R"({"nodelist":[{"name":"n1","location":"http://127.0.0.2/a.m3u8"},)"
                                  R"({"name":"n2","location":"http://127.0.0.1:9/index.m3u8"},)"
                                  R"({"name":"n3","location":"http://127.0.0.3/a.m3u8"},)"
                                  R"({"name":"n4","location":"http://127.0.0.4/a.m3u8"}]})";
    const struct {
        const char* what;
        bool multi;
        int maxHost;
        std::string reply;
        std::vector<std::string> remoteIds;  // the primary first
        const char* primaryName;
    } cases[] = {
        {"limit 3, the second node is the channel's own",
         true,
         3,
         fourNodes,
         {kMetaUrl, "http://127.0.0.2/a.m3u8", "http://127.0.0.3/a.m3u8"},
         "n2"},
        {"several nodes off", false, 3, fourNodes, {kMetaUrl}, "n2"},
        {"limit 1", true, 1, fourNodes, {kMetaUrl}, "n2"},
        {"limit 0", true, 0, fourNodes, {kMetaUrl}, "n2"},
        {"no node list", true, 3, R"({"geo":"CN.1.1.1"})", {kMetaUrl}, ""},
        {"a later node without location names the primary",
         true,
         3,
         R"({"nodelist":[{"name":"n1","location":"http://127.0.0.2/a.m3u8"},{"name":"n5"}]})",
         {kMetaUrl, "http://127.0.0.2/a.m3u8"},
         "n5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Edit(context).settings.cdnMultiRequest = c.multi;
        Edit(context).settings.cdnMultiMaxHost = c.maxHost;
        SetNodes(c.reply);
        manager->Open();
        EXPECT_EQ(RemoteIds(), c.remoteIds);
        EXPECT_EQ(context.GetConnections().cdnTotalNodeCount, static_cast<int>(c.remoteIds.size()));
        EXPECT_EQ(manager->sessions[0]->name, c.primaryName);
        for (size_t i = 0; i < manager->sessions.size(); ++i) {
            auto* session = dynamic_cast<Session*>(manager->sessions[i].get());
            ASSERT_NE(session, nullptr);
            EXPECT_EQ(session->SessionIndex(), static_cast<int>(i));
            EXPECT_EQ(session->IsPrimary(), i == 0);
        }
    }
}

TEST_F(CdnManagerTest, OpenRebuildsAFreshSetAndCloseClosesEverySession) {
    SetNodes(R"({"nodelist":[{"name":"n1","location":"http://127.0.0.2/a.m3u8"}]})");
    manager->Open();
    ASSERT_EQ(manager->sessions.size(), 2u);
    // The primary works from the channel's parsed playlist: usable at once.
    ASSERT_EQ(listener.openedSessions.size(), 1u);
    EXPECT_EQ(listener.openedSessions[0], manager->sessions[0].get());
    EXPECT_TRUE(manager->sessions[0]->IsCdn());

    const auto first = manager->sessions;
    manager->Open();
    ASSERT_EQ(manager->sessions.size(), 2u);
    EXPECT_NE(manager->sessions[0], first[0]);
    EXPECT_FALSE(first[0]->opened);
    EXPECT_FALSE(first[1]->opened);

    const auto second = manager->sessions;
    manager->Close();
    EXPECT_TRUE(manager->sessions.empty());
    EXPECT_FALSE(manager->opened);
    EXPECT_FALSE(second[1]->opened);
    manager->Intialize();  // a closed manager builds nothing
    EXPECT_TRUE(manager->sessions.empty());
}

TEST_F(CdnManagerTest, FailedRangeWakesIdleNodeSessions) {
    meta.segments.push_back(MakeSegment(1, "http://127.0.0.1:9/s1.ts", 2, 100, 10));
    meta.UpdateIndexes();
    SetNodes(R"({"nodelist":[{"name":"n1","location":"http://127.0.0.2:9/a.m3u8"}]})");
    manager->Open();
    auto* primary = dynamic_cast<Session*>(manager->sessions[0].get());
    auto* node = dynamic_cast<Session*>(manager->sessions[1].get());
    EXPECT_FALSE(Edit(*node).download);  // still in its 5 s start delay
    ASSERT_TRUE(primary->SendMessage(Ask({{1, 10}})));
    Finish(*primary, 503);
    ASSERT_TRUE(Edit(*node).download);
    EXPECT_EQ(Edit(*node).download->Tag(), Session::kMetaTag);
    EXPECT_EQ(Edit(*node).download->GetTarget().url, "http://127.0.0.2:9/a.m3u8");
}

}  // namespace
}  // namespace protocoltest
