#include <chrono>
#include <memory>

#include "engine/core/common/DeviceProbe.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "tests/engine/core/common/FixedDeviceProbe.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/core/supernode/HttpDownloaderTestAccess.h"
#include "tests/engine/core/supernode/MetaDataTestAccess.h"
#include "tests/engine/protocol/cdn/CdnSessionFixture.h"

using core::supernode::MetaDataTestAccess;

namespace protocoltest {
namespace {

using core::supernode::HttpDownloader;
using protocol::base::Message;
using protocol::cdn::Session;

// Four segments of ten 100-byte pieces; downloads are finished by hand.
class CdnSessionTest : public CdnSessionFixture {
protected:
    void SetUp() override {
        CdnSessionFixture::SetUp();
        for (int64_t id = 1; id <= 4; ++id) {
            meta.segments.push_back(
                MakeSegment(id, "http://127.0.0.1:9/s" + std::to_string(id) + ".ts", 10, 100, id * 10));
        }
    }

    size_t NotTakenCount() const {
        size_t count = 0;
        for (const auto& response : listener.AllResponses()) count += response.pieceId == -1;
        return count;
    }
};

TEST_F(CdnSessionTest, UnknownAndDuplicatePiecesComeBackAtOnceAsNotTaken) {
    auto session = OpenPrimary();
    ASSERT_TRUE(session->SendMessage(Ask({{1, 12}, {1, 13}})));
    ASSERT_TRUE(session->SendMessage(Ask({{2, 21}, {2, 21}, {9, 5}, {2, 999}})));
    // The second 21, the unknown segment 9 and the unknown piece 999.
    EXPECT_EQ(NotTakenCount(), 3u);
    ASSERT_EQ(listener.messages.size(), 1u);
    for (const auto& response : listener.messages[0].message.responses) {
        EXPECT_TRUE(response.data.empty());
    }
}

TEST_F(CdnSessionTest, RequestWithoutSegmentIdFindsTheSegmentByPiece) {
    auto session = OpenPrimary();
    Message message = Ask({{-1, 33}});
    ASSERT_TRUE(session->SendMessage(message));
    EXPECT_EQ(NotTakenCount(), 0u);
    ASSERT_TRUE(Edit(*session).download);
    EXPECT_EQ(Edit(*session).currentRange.segmentId, 3);
    EXPECT_EQ(Edit(*session).download->RequestHeaders().at("Range"), "bytes=300-399");
}

TEST_F(CdnSessionTest, CleanRequestDropsEverythingSilently) {
    auto session = OpenPrimary();
    ASSERT_TRUE(session->SendMessage(Ask({{1, 10}, {2, 20}, {3, 30}})));
    ASSERT_TRUE(Edit(*session).download);
    ASSERT_EQ(Edit(*session).pendingRanges.size(), 2u);
    // The clean request ends the message: segment 4 is never asked for.
    ASSERT_TRUE(session->SendMessage(Ask({{4, 40}, {1, -1}, {4, 41}})));
    EXPECT_FALSE(Edit(*session).download);
    EXPECT_TRUE(Edit(*session).pendingRanges.empty());
    EXPECT_FALSE(Edit(*session).currentRange.active);
    EXPECT_EQ(session->GetReceiveSpeed(), -1);
    EXPECT_TRUE(listener.messages.empty());
}

TEST_F(CdnSessionTest, ClosedSessionRefusesMessages) {
    auto session = OpenPrimary();
    session->Close();
    EXPECT_FALSE(session->SendMessage(Ask({{1, 10}})));
    EXPECT_FALSE(Edit(*session).download);
}

TEST_F(CdnSessionTest, RangesBehindTheUrgentSegmentAreDropped) {
    auto session = OpenPrimary();
    ASSERT_TRUE(session->SendMessage(Ask({{1, 10}, {2, 20}, {2, 21}, {3, 30}})));
    ASSERT_EQ(Edit(*session).currentRange.segmentId, 1);
    meta.urgentSegmentId = 3;
    ASSERT_TRUE(session->SendMessage(Ask({{4, 40}})));
    // Segment 1's download is cancelled unreported; segment 2's two queued
    // pieces come back; segment 3 is fetched next.
    EXPECT_EQ(NotTakenCount(), 2u);
    ASSERT_TRUE(Edit(*session).download);
    EXPECT_EQ(Edit(*session).currentRange.segmentId, 3);
    EXPECT_EQ(Edit(*session).pendingRanges.count(4), 1u);
}

TEST_F(CdnSessionTest, CancelledRangeLeavesNoTimeoutBehind) {
    auto session = OpenPrimary();
    Edit(*session).rangeTimeout = 1;
    ASSERT_TRUE(session->SendMessage(Ask({{1, 10}})));
    meta.urgentSegmentId = 2;
    ASSERT_TRUE(session->SendMessage(Message()));
    EXPECT_FALSE(Edit(*session).download);
    io.runFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(listener.messages.empty());
}

TEST_F(CdnSessionTest, FailedRangesAreReportedAsFailedPiecesAtMostEveryFiveSecondsAfterTen) {
    auto probe = std::make_shared<core::common::FixedDeviceProbe>();
    core::common::DeviceProbe::Install(probe);
    auto session = OpenPrimary();
    size_t reported = 0;
    for (int failure = 0; failure < 12; ++failure) {
        if (failure == 11) probe->Advance(5000000);
        ASSERT_TRUE(session->SendMessage(Ask({{1, 14}, {1, 15}})));
        Finish(*session, 404);
        const size_t now = listener.messages.size();
        if (failure == 10) {
            EXPECT_EQ(now, reported) << "the eleventh failure within 5 s is dropped";
        } else {
            ASSERT_EQ(now, reported + 1) << failure;
            const auto& responses = listener.messages.back().message.responses;
            ASSERT_EQ(responses.size(), 2u);
            EXPECT_EQ(responses[0].pieceId, 14);
            EXPECT_EQ(responses[1].pieceId, 15);
            EXPECT_TRUE(responses[0].data.empty());
        }
        reported = now;
        probe->Advance(100000);
    }
    EXPECT_EQ(session->GetReceiveSpeed(), 0);
    core::common::DeviceProbe::Install(nullptr);
}

TEST_F(CdnSessionTest, ShortBodyDeliversWhatItHoldsAndFailsTheRest) {
    auto session = OpenPrimary();
    ASSERT_TRUE(session->SendMessage(Ask({{2, 22}, {2, 23}, {2, 24}})));
    Finish(*session, 206, std::string(250, 'x'));  // 2.5 of 3 pieces
    ASSERT_EQ(listener.messages.size(), 1u);
    const auto& responses = listener.messages[0].message.responses;
    ASSERT_EQ(responses.size(), 3u);
    EXPECT_EQ(responses[0].data.size(), 100u);
    EXPECT_EQ(responses[1].data.size(), 100u);
    EXPECT_EQ(responses[2].pieceId, 24);
    EXPECT_TRUE(responses[2].data.empty());
}

TEST_F(CdnSessionTest, RangeTimeoutHandsBackEveryPieceAndMovesOn) {
    auto session = OpenPrimary();
    ASSERT_TRUE(session->SendMessage(Ask({{1, 10}, {1, 11}, {2, 20}})));
    session->OnTimer(Session::kRangeTimerId, &Edit(*session).timer, 0);
    EXPECT_EQ(NotTakenCount(), 2u);
    ASSERT_TRUE(Edit(*session).download);
    EXPECT_EQ(Edit(*session).currentRange.segmentId, 2);
}

TEST_F(CdnSessionTest, StaleCompletionsAreIgnored) {
    auto session = OpenPrimary();
    ASSERT_TRUE(session->SendMessage(Ask({{1, 10}})));
    auto stale = std::make_shared<HttpDownloader>(io, session.get());
    stale->SetLogLabels(Session::kRangeTag);
    Edit(*stale).response.succeeded = true;
    Edit(*stale).response.responseCode = 206;
    Edit(*stale).response.responseBody = std::string(100, 'y');
    session->OnHttpData(stale.get());
    session->OnHttpComplete(stale.get());
    EXPECT_TRUE(listener.messages.empty());
    EXPECT_TRUE(Edit(*session).currentRange.active);
}

TEST_F(CdnSessionTest, EngineQueryIsAddedOnce) {
    const struct {
        const char* url;
        const char* additional;
        const char* expected;
    } cases[] = {
        {"http://127.0.0.1:9/a.ts", "", "http://127.0.0.1:9/a.ts?appid=app&rvn=986"},
        {"http://127.0.0.1:9/a.ts?k=1", "p1=x", "http://127.0.0.1:9/a.ts?k=1&appid=app&rvn=986&p1=x"},
        {"http://127.0.0.1:9/a.ts?appid=7", "p1=x", "http://127.0.0.1:9/a.ts?appid=7&p1=x"},
        {"http://127.0.0.1:9/a.ts?k=1&p1=y", "p1=x", "http://127.0.0.1:9/a.ts?k=1&p1=y&appid=app&rvn=986"},
    };
    Edit(environment).settings.externalAppId = "app";
    for (const auto& c : cases) {
        meta.segments = {MakeSegment(1, c.url, 2, 100, 10)};
        Edit(context).settings.additionalParams = c.additional;
        auto session = OpenPrimary();
        ASSERT_TRUE(session->SendMessage(Ask({{1, 10}})));
        ASSERT_TRUE(Edit(*session).download);
        EXPECT_EQ(Edit(*session).download->GetTarget().url, c.expected);
    }
}

TEST_F(CdnSessionTest, NodeSessionsChooseBackupPathsOrTheirOwnHost) {
    MetaDataTestAccess(meta).origin.type = core::supernode::MetaData::kTypeLive;
    meta.segments = {MakeSegment(1, "http://127.0.0.1:9/live/s1.ts?path=a", 2, 100, 10)};
    meta.segments[0].paths = {"http://127.0.0.2:9/p1/s1.ts", "http://127.0.0.3:9/p2/s1.ts"};
    meta.UpdateIndexes();
    const struct {
        int32_t index;
        const char* expected;
    } cases[] = {
        {1, "http://127.0.0.2:9/p1/s1.ts"},
        {2, "http://127.0.0.3:9/p2/s1.ts"},
        {3, "http://127.0.0.4:8080/live/s1.ts?path=b&proxy=q"},
    };
    for (const auto& c : cases) {
        auto session = std::make_shared<Session>(manager.get(), "http://127.0.0.4:8080/n.m3u8", c.index);
        session->Open();
        Edit(*session).segmentHost.Parse("http://127.0.0.4:8080/live/first.ts?path=b&proxy=q");
        ASSERT_TRUE(session->SendMessage(Ask({{1, 10}})));
        ASSERT_TRUE(Edit(*session).download);
        EXPECT_EQ(Edit(*session).download->GetTarget().url.substr(
                      0, Edit(*session).download->GetTarget().url.find("appid=") - 1),
                  c.expected)
            << c.index;
    }
}

TEST_F(CdnSessionTest, AttachedNodeIsReadyAtOnceAndUsesItsPath) {
    meta.SetDirectMetaMode(true);
    meta.segments = {MakeSegment(1, "http://127.0.0.1:9/s1.ts", 2, 100, 10)};
    meta.segments[0].paths = {"http://127.0.0.2:9/first/s1.ts", "http://127.0.0.3:9/second/s1.ts"};
    meta.UpdateIndexes();
    auto session = std::make_shared<Session>(manager.get(), "http://127.0.0.3:9/index.m3u8?__rvn_attach__=1", 2);
    session->Open();
    EXPECT_TRUE(session->IsConnected());
    EXPECT_EQ(session->GetReceiveSpeed(), 1);
    ASSERT_EQ(listener.openedSessions.size(), 1u);
    ASSERT_TRUE(session->SendMessage(Ask({{1, 11}})));
    ASSERT_TRUE(Edit(*session).download);
    EXPECT_EQ(Edit(*session).download->GetTarget().url.rfind("http://127.0.0.3:9/second/s1.ts?", 0), 0u);
}

TEST_F(CdnSessionTest, NodePlaylistIsAskedAtMostThreeTimes) {
    auto session = std::make_shared<Session>(manager.get(), "http://127.0.0.1:9/n.m3u8", 1);
    session->Open();
    EXPECT_FALSE(Edit(*session).download);  // waits 5 s first
    int requests = 0;
    for (int firing = 0; firing < 5; ++firing) {
        session->OnTimer(Session::kMetaTimerId, &Edit(*session).timer, 0);
        if (Edit(*session).download) ++requests;
        EXPECT_EQ(Edit(*session).metaTryCount, firing + 1);
    }
    EXPECT_EQ(requests, 3);
    EXPECT_FALSE(session->IsConnected());
}

TEST_F(CdnSessionTest, ReceiveSpeedIsMeasuredOnlyWhileBusyAndAfterOneSecond) {
    auto session = OpenPrimary();
    Edit(*session).receiveSpeed = 5;
    Edit(*session).rangeStartTime = 1000000;
    Edit(*session).rangeReceivedBytes = 300000;
    EXPECT_EQ(session->UpdateReceiveSpeed(3000000, false), 5);  // idle
    EXPECT_EQ(session->UpdateReceiveSpeed(1900000, true), 5);   // under a second
    EXPECT_EQ(session->UpdateReceiveSpeed(3000000, true), 150000);
}

}  // namespace
}  // namespace protocoltest
