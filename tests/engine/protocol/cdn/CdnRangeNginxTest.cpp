#include <algorithm>
#include <chrono>

#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/core/supernode/HttpTestPeer.h"
#include "tests/engine/protocol/cdn/CdnSessionFixture.h"
#include "tests/engine/protocol/cdn/RangeNginx.h"
#include "tests/support/EngineLoop.h"

namespace protocoltest {
namespace {

using protocol::base::Message;

class CdnRangeNginxTest : public CdnSessionFixture {
protected:
    void SetUp() override {
        CdnSessionFixture::SetUp();
        if (!nginx.Start()) GTEST_SKIP() << "nginx is not installed or did not start";
    }

    // Runs the engine loop until n responses with data arrived.
    bool WaitForPieces(size_t n, double seconds = 10.0) {
        return testsupport::runEngineUntil(
            io, [&] { return DataResponses().size() >= n; }, seconds);
    }

    std::vector<Message::Response> DataResponses() const {
        std::vector<Message::Response> withData;
        for (const auto& response : listener.AllResponses()) {
            if (!response.data.empty()) withData.push_back(response);
        }
        return withData;
    }

    RangeNginx nginx;
};

TEST_F(CdnRangeNginxTest, FetchesRunsOfNeighbouringPiecesWithTheEngineQuery) {
    const std::string file = FileBytes(10000, 1);
    nginx.AddFile("seg5.ts", file);
    meta.segments.push_back(MakeSegment(5, nginx.Url("/seg5.ts"), 10, 1000, 50));
    Edit(context).settings.additionalParams = "p1=a&p2=b";
    Edit(environment).settings.externalAppId = "app 1";
    auto session = OpenPrimary();

    ASSERT_TRUE(session->SendMessage(Ask({{5, 53}, {5, 54}, {5, 55}, {5, 58}})));
    ASSERT_TRUE(WaitForPieces(4));

    for (const auto& response : DataResponses()) {
        const size_t offset = static_cast<size_t>(response.pieceId - 50) * 1000;
        EXPECT_EQ(response.segmentId, 5);
        EXPECT_EQ(response.pieceKey, 100 + (response.pieceId - 50));
        EXPECT_EQ(response.data, file.substr(offset, 1000)) << response.pieceId;
    }
    const auto log = nginx.AccessLog(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target, "/seg5.ts?appid=app%201&rvn=986&p1=a&p2=b");
    EXPECT_EQ(log[0].range, "bytes=3000-5999");
    EXPECT_EQ(log[0].status, 206);
    EXPECT_EQ(log[1].range, "bytes=8000-8999");
    EXPECT_EQ(log[0].connection, log[1].connection) << "a segment's ranges share one connection";
}

TEST_F(CdnRangeNginxTest, WholeSegmentsAndSegmentsOfAWholeFile) {
    const std::string segment = FileBytes(5000, 2);
    const std::string movie = FileBytes(1010000, 3);
    nginx.AddFile("seg6.ts", segment);
    nginx.AddFile("movie.mp4", movie);
    meta.segments.push_back(MakeSegment(6, nginx.Url("/seg6.ts"), 5, 1000, 60));
    meta.segments.push_back(MakeSegment(7, nginx.Url("/movie.mp4"), 10, 1000, 70, 1000000));
    meta.segments.push_back(MakeSegment(8, nginx.Url("/whole/movie.mp4"), 10, 1000, 80, 1000000));
    auto session = OpenPrimary();

    Message all;
    for (int64_t id = 60; id < 65; ++id) all.requests.push_back(Ask({{6, id}}).requests[0]);
    for (int64_t id = 70; id < 80; ++id) all.requests.push_back(Ask({{7, id}}).requests[0]);
    // Served by a location that answers every range with the whole file.
    for (int64_t id : {82, 83}) all.requests.push_back(Ask({{8, id}}).requests[0]);
    ASSERT_TRUE(session->SendMessage(all));
    ASSERT_TRUE(WaitForPieces(17));

    for (const auto& response : DataResponses()) {
        if (response.segmentId == 6) {
            EXPECT_EQ(response.data, segment.substr((response.pieceId - 60) * 1000, 1000));
        } else {
            const int64_t first = response.segmentId == 7 ? 70 : 80;
            EXPECT_EQ(response.data, movie.substr(1000000 + (response.pieceId - first) * 1000, 1000))
                << response.pieceId;
        }
    }
    const auto log = nginx.AccessLog(3);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].range, "-");  // the whole segment file, no Range header
    EXPECT_EQ(log[0].status, 200);
    EXPECT_EQ(log[1].range, "bytes=1000000-1009999");
    EXPECT_EQ(log[1].status, 206);
    EXPECT_EQ(log[2].range, "bytes=1002000-1003999");
    EXPECT_EQ(log[2].status, 200);
    // The segments after the first follow on the same connection to the node.
    EXPECT_EQ(log[0].connection, log[1].connection);
    EXPECT_EQ(log[1].connection, log[2].connection);
}

TEST_F(CdnRangeNginxTest, HandsPiecesOnWhileASlowBodyArrives) {
    const std::string file = FileBytes(32 * 1024, 4);
    nginx.AddFile("slow.ts", file);
    meta.segments.push_back(MakeSegment(9, nginx.Url("/slow/slow.ts"), 32, 1024, 900));
    auto session = OpenPrimary();
    ASSERT_TRUE(session->SendMessage(Ask({{9, 900}, {9, 901}, {9, 931}})));  // 0..1 then 31
    std::vector<int64_t> pieceIds;
    for (int64_t id = 902; id < 931; ++id) pieceIds.push_back(id);
    Message rest;
    for (int64_t id : pieceIds) rest.requests.push_back(Ask({{9, id}}).requests[0]);
    ASSERT_TRUE(session->SendMessage(rest));
    ASSERT_TRUE(WaitForPieces(32, 15.0));

    std::vector<const RecordingListener::Received*> withData;
    for (const auto& received : listener.messages) {
        if (!received.message.responses.empty() && !received.message.responses[0].data.empty()) {
            withData.push_back(&received);
        }
    }
    ASSERT_GE(withData.size(), 3u);
    // The first pieces reached the channel long before the body ended.
    EXPECT_LT(withData.front()->message.responses.size(), 16u);
    EXPECT_GT(withData.back()->time - withData.front()->time, 500000);
    for (const auto& response : DataResponses()) {
        EXPECT_EQ(response.data, file.substr((response.pieceId - 900) * 1024, 1024));
    }
}

TEST_F(CdnRangeNginxTest, NodeSessionFetchesItsPlaylistThenBecomesReady) {
    nginx.AddFile("node.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg5.ts\n#EXT-X-ENDLIST\n");
    meta.SetMetaUrl("http://127.0.0.1:9/index.m3u8");
    auto session = std::make_shared<protocol::cdn::Session>(manager.get(), nginx.Url("/node.m3u8"), 1);
    session->Open();
    EXPECT_FALSE(session->IsConnected());
    session->TriggerActive();  // instead of waiting out the 5 s start delay
    ASSERT_TRUE(testsupport::runEngineUntil(io, [&] { return session->IsConnected(); }));
    ASSERT_EQ(listener.openedSessions.size(), 1u);
    EXPECT_EQ(listener.openedSessions[0], session.get());
    EXPECT_EQ(session->SegmentHost().ToString(), nginx.Url("/seg5.ts"));
    EXPECT_EQ(session->addressText.rfind("127.0.0.1:", 0), 0u);
}

}  // namespace
}  // namespace protocoltest
