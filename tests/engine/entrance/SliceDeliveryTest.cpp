#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "engine/core/common/Clock.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/entrance/ChannelNotify.h"
#include "engine/entrance/ChannelSegmentRequest.h"
#include "engine/entrance/HlsServer.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/HttpConnectionTestAccess.h"
#include "tests/engine/entrance/PlayTestSupport.h"

namespace {

using entrancetest::BodyOf;
using entrancetest::FakeChannel;
using entrancetest::PlayFixture;

const std::string kVodUrl = "http://cdn.test/vod/a.m3u8";
const std::string kLiveUrl = "http://cdn.test/live/a.m3u8?stream_id=a";

class SliceDeliveryTest : public ::testing::Test, public PlayFixture {
protected:
    std::shared_ptr<FakeChannel> Open(const std::string& playUrl) {
        OnEngine([&] {
            server().GetManager().Open(playUrl, json::Value(json::objectValue), {}, &server(), false);
            return 0;
        });
        return Channel(playUrl);
    }
    std::string SliceUrl(const FakeChannel& channel, int64_t segment) {
        const std::string number = std::to_string(segment);
        return "'" + url("/play/slices/" + number + ".ts?id=" + channel.id + "&segment=" + number) + "'";
    }
    void Complete(const std::shared_ptr<FakeChannel>& channel, int64_t segment, int32_t piece) {
        OnEngine([&] {
            channel->CompletePiece(segment, piece);
            return 0;
        });
    }
};

TEST_F(SliceDeliveryTest, StoredSegmentIsAnsweredWholeOrByRange) {
    std::shared_ptr<FakeChannel> channel = Open(kVodUrl);
    OnEngine([&] {
        channel->AddSegment(7, {400, 600});
        channel->CompleteSegment(7);
        return 0;
    });
    const std::string bytes = channel->Bytes(7);
    std::string response = Curl(SliceUrl(*channel, 7));
    EXPECT_NE(response.find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_EQ(BodyOf(response), bytes);

    const struct {
        const char* range;
        const char* contentRange;
        size_t start;
        size_t length;
    } ranges[] = {
        {"0-1", "bytes 0-1/1000", 0, 2},
        {"500-", "bytes 500-999/1000", 500, 500},
        {"-100", "bytes 900-999/1000", 900, 100},
        {"0-5000", "bytes 0-999/1000", 0, 1000},
    };
    for (const auto& range : ranges) {
        response = Curl("-r " + std::string(range.range) + " " + SliceUrl(*channel, 7));
        EXPECT_NE(response.find("HTTP/1.1 206 Partial Content"), std::string::npos) << range.range;
        EXPECT_NE(response.find(std::string("Content-Range: ") + range.contentRange), std::string::npos)
            << range.range << response.substr(0, 300);
        EXPECT_EQ(BodyOf(response), bytes.substr(range.start, range.length)) << range.range;
    }
}

TEST_F(SliceDeliveryTest, RangePastTheEndIsNotSatisfiable) {
    std::shared_ptr<FakeChannel> channel = Open(kVodUrl);
    OnEngine([&] {
        channel->AddSegment(7, {1000});
        channel->AddSegment(8, {100, 100});
        channel->CompleteSegment(7);
        return 0;
    });
    std::string response = Curl("-r 2000-2100 " + SliceUrl(*channel, 7));
    EXPECT_NE(response.find("HTTP/1.1 416"), std::string::npos) << response;
    EXPECT_NE(response.find("Content-Range: bytes */1000"), std::string::npos) << response;
    EXPECT_EQ(BodyOf(response), "");

    // The same for a segment that is still arriving: refused once its size is known.
    auto waiting = CurlAsync("-r 300-400 " + SliceUrl(*channel, 8));
    ASSERT_TRUE(WaitForWaiting(1));
    Complete(channel, 8, 0);
    response = waiting.get();
    EXPECT_NE(response.find("HTTP/1.1 416"), std::string::npos) << response;
    EXPECT_NE(response.find("Content-Range: bytes */200"), std::string::npos) << response;
}

// Offsets beyond 32 bits are refused as past the end, never wrapped onto the
// first bytes; a header that does not parse is ignored.
TEST_F(SliceDeliveryTest, HugeAndMalformedRangesOfAStoredSegment) {
    std::shared_ptr<FakeChannel> channel = Open(kVodUrl);
    OnEngine([&] {
        channel->AddSegment(7, {1000});
        channel->CompleteSegment(7);
        return 0;
    });
    const std::string bytes = channel->Bytes(7);
    const struct {
        const char* range;
        const char* status;
        const char* contentRange;  // empty: none sent
        std::string body;
    } cases[] = {
        {"bytes=4294967296-4294967300", "416", "bytes */1000", ""},
        {"bytes=4294967296-", "416", "bytes */1000", ""},
        {"bytes=-0", "416", "bytes */1000", ""},
        {"bytes=-4294967297", "206", "bytes 0-999/1000", bytes},
        {"bytes=-4294967295", "206", "bytes 0-999/1000", bytes},
        {"bytes=abc-def", "200", "", bytes},
        {"bytes=18446744073709551615-", "200", "", bytes},
        {"bytes=100-50", "200", "", bytes},
        {"bytes=4294967297-4294967298,0-1", "416", "bytes */1000", ""},
    };
    for (const auto& c : cases) {
        const std::string response = Curl("-H 'Range: " + std::string(c.range) + "' " + SliceUrl(*channel, 7));
        EXPECT_EQ(response.rfind("HTTP/1.1 " + std::string(c.status) + " ", 0), 0u) << c.range << response;
        const size_t contentRange = response.find("Content-Range: ");
        if (*c.contentRange == '\0') {
            EXPECT_EQ(contentRange, std::string::npos) << c.range;
        } else {
            EXPECT_NE(response.find("Content-Range: " + std::string(c.contentRange) + "\r\n"), std::string::npos)
                << c.range << response.substr(0, 300);
        }
        EXPECT_TRUE(BodyOf(response) == c.body) << c.range;
    }
}

TEST_F(SliceDeliveryTest, GrowingSegmentStreamsPiecesInOrder) {
    std::shared_ptr<FakeChannel> channel = Open(kVodUrl);
    OnEngine([&] {
        channel->AddSegment(3, {100, 100, 100, 100, 100});
        Inside(channel).meta.segments.back().pieces[0].completedTime = 1;
        Inside(channel).meta.segments.back().pieces[1].completedTime = 1;
        return 0;
    });
    auto reply = CurlAsync(SliceUrl(*channel, 3));
    ASSERT_TRUE(WaitForWaiting(1));
    const auto next = [&] { return OnEngine([&] { return server().GetWaitingRecords().front()->nextPiece(); }); };
    EXPECT_EQ(next(), 2);
    Complete(channel, 3, 3);  // out of order: held back until piece 2 is there
    EXPECT_EQ(next(), 2);
    Complete(channel, 3, 2);
    EXPECT_EQ(next(), 4);
    Complete(channel, 3, 4);
    const std::string response = reply.get();
    EXPECT_NE(response.find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_NE(response.find("Content-Length: 500"), std::string::npos);
    EXPECT_EQ(BodyOf(response), channel->Bytes(3));
    EXPECT_TRUE(WaitForWaiting(0));
}

// Pieces completing in one turn of the engine reach the waiting players
// after that turn, all of them and in order, also when a player's connection
// ends within the same turn.
TEST_F(SliceDeliveryTest, BurstOfCompletedPiecesReachesEveryWaitingPlayer) {
    std::shared_ptr<FakeChannel> channel = Open(kVodUrl);
    OnEngine([&] {
        channel->AddSegment(3, {100, 100, 100, 100, 100});
        return 0;
    });
    auto first = CurlAsync(SliceUrl(*channel, 3));
    ASSERT_TRUE(WaitForWaiting(1));
    auto second = CurlAsync(SliceUrl(*channel, 3));
    ASSERT_TRUE(WaitForWaiting(2));
    auto leaving = CurlAsync(SliceUrl(*channel, 3));
    ASSERT_TRUE(WaitForWaiting(3));
    OnEngine([&] {
        for (int32_t piece : {1, 0, 2}) channel->CompletePiece(3, piece);
        server().GetWaitingRecords().back()->connection()->Close();
        return 0;
    });
    // The two players still there, in the order they came.
    EXPECT_EQ(OnEngine([&] {
                  const auto& records = server().GetWaitingRecords();
                  return std::min(records.front()->nextPiece(), (*std::next(records.begin()))->nextPiece());
              }),
              3);
    OnEngine([&] {
        channel->CompletePiece(3, 4);
        channel->CompletePiece(3, 3);
        return 0;
    });
    for (auto* reply : {&first, &second}) {
        const std::string response = reply->get();
        EXPECT_NE(response.find("Content-Length: 500"), std::string::npos);
        EXPECT_EQ(BodyOf(response), channel->Bytes(3));
    }
    EXPECT_EQ(BodyOf(leaving.get()), "");
    EXPECT_TRUE(WaitForWaiting(0));
}

TEST_F(SliceDeliveryTest, RangeInsideAGrowingSegmentStartsWithItsPiece) {
    std::shared_ptr<FakeChannel> channel = Open(kVodUrl);
    OnEngine([&] {
        channel->AddSegment(3, {100, 100, 100, 100, 100});
        return 0;
    });
    auto reply = CurlAsync("-r 350-360 " + SliceUrl(*channel, 3));
    ASSERT_TRUE(WaitForWaiting(1));
    for (int piece = 0; piece < 3; ++piece) Complete(channel, 3, piece);
    EXPECT_LE(OnEngine([&] { return server().GetWaitingRecords().front()->sentBytes(); }), 0);
    Complete(channel, 3, 3);
    Complete(channel, 3, 4);
    const std::string response = reply.get();
    EXPECT_NE(response.find("HTTP/1.1 206 Partial Content"), std::string::npos) << response;
    EXPECT_NE(response.find("Content-Range: bytes 350-360/500"), std::string::npos) << response;
    EXPECT_EQ(BodyOf(response), channel->Bytes(3).substr(350, 11));
}

TEST_F(SliceDeliveryTest, WholeSegmentEventAnswersAWaitingRange) {
    std::shared_ptr<FakeChannel> channel = Open(kVodUrl);
    OnEngine([&] {
        channel->AddSegment(5, {300});
        return 0;
    });
    auto reply = CurlAsync("-r 10-19 " + SliceUrl(*channel, 5));
    ASSERT_TRUE(WaitForWaiting(1));
    OnEngine([&] {
        channel->CompleteSegment(5);
        return 0;
    });
    const std::string response = reply.get();
    EXPECT_NE(response.find("Content-Range: bytes 10-19/300"), std::string::npos) << response;
    EXPECT_EQ(BodyOf(response), channel->Bytes(5).substr(10, 10));
}

TEST_F(SliceDeliveryTest, UnknownChannelOrSegmentIsNotFound) {
    std::shared_ptr<FakeChannel> channel = Open(kVodUrl);
    EXPECT_NE(Curl("'" + url("/play/slices/1.ts?id=nobody&segment=1") + "'").find("HTTP/1.1 404 Channel Not Found"),
              std::string::npos);
    OnEngine([&] {
        channel->AddSegment(1, {10});
        return 0;
    });
    EXPECT_NE(Curl(SliceUrl(*channel, 99)).find("HTTP/1.1 404 Segment Not Found"), std::string::npos);
}

TEST_F(SliceDeliveryTest, LivePlayerBehindTheWindowIsClosedAndKeepsTheUrgentPoint) {
    std::shared_ptr<FakeChannel> channel = Open(kLiveUrl);
    ASSERT_EQ(channel->kind, logic::base::Channel::kKindLive);
    OnEngine([&] {
        for (int64_t id = 41; id <= 46; ++id) channel->AddSegment(id, {100});
        return 0;
    });
    auto behind = CurlAsync(SliceUrl(*channel, 41));
    ASSERT_TRUE(WaitForWaiting(1));
    auto later = CurlAsync(SliceUrl(*channel, 44));
    ASSERT_TRUE(WaitForWaiting(2));
    // A live player still waiting for 41 keeps the urgent point there.
    EXPECT_EQ(OnEngine([&] { return channel->urgentReads; }), (std::vector<int64_t>{41, 41}));

    OnEngine([&] {
        Inside(channel).meta.segments.erase(Inside(channel).meta.segments.begin(),
                                            Inside(channel).meta.segments.begin() + 3);
        server().SweepWaitingList();
        return 0;
    });
    EXPECT_EQ(behind.get().find("HTTP/1.1 200"), std::string::npos);
    EXPECT_TRUE(WaitForWaiting(1));
    OnEngine([&] {
        channel->AddSegment(47, {100});
        return 0;
    });
    Complete(channel, 44, 0);
    EXPECT_EQ(BodyOf(later.get()), channel->Bytes(44));
}

TEST_F(SliceDeliveryTest, IdleOnDemandPlayerStartsFarDownloadThenTimesOut) {
    std::shared_ptr<FakeChannel> channel = Open(kVodUrl);
    OnEngine([&] {
        channel->AddSegment(2, {100});
        return 0;
    });
    auto reply = CurlAsync(SliceUrl(*channel, 2));
    ASSERT_TRUE(WaitForWaiting(1));
    const auto idleFor = [&](int64_t seconds) {
        OnEngine([&] {
            auto& connection = server().GetWaitingRecords().front()->connection();
            Edit(*connection).lastActivity = core::common::GetTickMicroseconds() - seconds * 1000000;
            server().CheckWaitingTimeouts();
            return 0;
        });
    };
    idleFor(200);
    EXPECT_TRUE(channel->farDownloads.empty());
    idleFor(250);
    EXPECT_EQ(OnEngine([&] { return channel->farDownloads; }), (std::vector<int64_t>{2}));
    idleFor(301);
    EXPECT_TRUE(WaitForWaiting(0));
    EXPECT_EQ(reply.get().find("HTTP/1.1 200"), std::string::npos);
}

// Each time-out check tells, per waiting player of an on-demand channel,
// which one it keeps as the channel's last active player.
TEST_F(SliceDeliveryTest, TimeoutCheckTracesThePlayerKeptPerChannel) {
    std::shared_ptr<FakeChannel> channel = Open(kVodUrl);
    OnEngine([&] {
        channel->AddSegment(2, {100});
        channel->AddSegment(3, {100});
        return 0;
    });
    auto first = CurlAsync(SliceUrl(*channel, 2));
    ASSERT_TRUE(WaitForWaiting(1));
    auto second = CurlAsync(SliceUrl(*channel, 3));
    ASSERT_TRUE(WaitForWaiting(2));
    // Idle seconds of the players waiting for segments 2 and 3.
    const auto check = [&](int64_t idle2, int64_t idle3) {
        supernodetest::EngineLogLines log(true);
        OnEngine([&] {
            const int64_t now = core::common::GetTickMicroseconds();
            for (const auto& record : server().GetWaitingRecords()) {
                Edit(*record->connection()).lastActivity = now - (record->segmentId() == 2 ? idle2 : idle3) * 1000000;
            }
            server().CheckWaitingTimeouts();
            return 0;
        });
        std::vector<std::string> lines;
        for (const std::string& line : log.Lines()) {
            if (line.find("::channel(" + channel->id + "), timestamp(") != std::string::npos) {
                lines.push_back(line.substr(line.find(")::") + 3));
            }
        }
        return lines;
    };
    const auto times = [&](int64_t segment) {
        return OnEngine([&] {
            for (const auto& record : server().GetWaitingRecords()) {
                if (record->segmentId() == segment) return std::to_string(record->connection()->LastActivity());
            }
            return std::string();
        });
    };
    const std::string prefix = "channel(" + channel->id + "), timestamp(";
    for (const bool laterWins : {true, false}) {
        const std::vector<std::string> lines = laterWins ? check(20, 10) : check(10, 20);
        const std::string instead = laterWins ? "true" : "false";
        EXPECT_EQ(lines, (std::vector<std::string>{
                             prefix + times(2) + "), segment(2)",
                             prefix + times(3) + "/" + times(2) + "), segment(3), instead(" + instead + ")"}));
    }
    OnEngine([&] {
        for (const auto& record : server().GetWaitingRecords()) record->connection()->Close();
        return 0;
    });
    first.get();
    second.get();
}

TEST_F(SliceDeliveryTest, SegmentReadForExportReportsEachOutcome) {
    using core::entrance::ChannelSegmentRequest;
    std::shared_ptr<FakeChannel> channel = Open(kVodUrl);
    OnEngine([&] {
        channel->AddSegment(0, {100});
        channel->AddSegment(1, {50, 50});
        Inside(channel).meta.segments[0].duration = 4000;
        Inside(channel).meta.segments[1].startTimeActual = 4000;
        Inside(channel).meta.segments[1].duration = 4000;
        channel->CompleteSegment(0);
        return 0;
    });
    const auto read = [&](const std::string& playUrl, int64_t mediaTime) {
        return OnEngine([&] {
            ChannelSegmentRequest request;
            request.url = playUrl;
            request.mediaTime = mediaTime;
            server().ReadChannelSegment(request);
            return request;
        });
    };
    ChannelSegmentRequest done = read(url("/play?enc=raw&url=" + kVodUrl), 1000);
    EXPECT_TRUE(done.done);
    EXPECT_EQ(done.code, ChannelSegmentRequest::kOk);
    EXPECT_EQ(done.data, channel->Bytes(0));
    EXPECT_EQ(read(kVodUrl, 5000).code, ChannelSegmentRequest::kSegmentNotReady);
    EXPECT_EQ(read(kVodUrl, 5000).segmentId, 1);
    EXPECT_EQ(read(kVodUrl, 99000).code, ChannelSegmentRequest::kSegmentNotFound);
    EXPECT_EQ(read("http://cdn.test/none.m3u8", 0).code, ChannelSegmentRequest::kChannelNotFound);
}

}  // namespace
