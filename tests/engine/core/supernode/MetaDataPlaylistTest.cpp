#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/supernode/MetaData.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/MetaDataTestAccess.h"

using core::supernode::MetaDataTestAccess;

using core::supernode::MetaData;
using core::supernode::MetaPiece;
using core::supernode::MetaSegment;

namespace {

const char* const kChannel = "ab12";

MetaSegment makeSegment(int64_t id, int64_t startMs, int64_t durationMs, int pieces = 1) {
    MetaSegment segment;
    segment.id = id;
    segment.startTime = startMs;
    segment.duration = durationMs;
    segment.uri = "s" + std::to_string(id) + ".ts";
    segment.url = "http://cdn.test/" + segment.uri;
    segment.localUrl = segment.MakeLocalUrl(kChannel);
    for (int i = 0; i < pieces; ++i) {
        MetaPiece piece;
        piece.type = MetaPiece::kTypePn;
        piece.id = id * 10 + i;
        segment.pieces.push_back(piece);
    }
    return segment;
}

class MetaDataPlaylistTest : public testing::Test {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    void SetUp() override { MetaDataTestAccess(meta).origin.channelId = kChannel; }

    // Ten 10 s live segments, ids 100..109, starting at 1000 s.
    void fillLiveList() {
        MetaDataTestAccess(meta).origin.type = MetaData::kTypeLive;
        for (int i = 0; i < 10; ++i) meta.segments.push_back(makeSegment(100 + i, 1000000 + 10000 * i, 10000));
        meta.UpdateIndexes();
    }

    std::vector<std::string> listedUrls() const {
        std::vector<std::string> urls;
        size_t at = 0;
        while ((at = meta.playerM3u8.find("/play/slices/", at)) != std::string::npos) {
            const size_t end = meta.playerM3u8.find("\r\n", at);
            urls.push_back(meta.playerM3u8.substr(at, end - at));
            at = end;
        }
        return urls;
    }

    std::string header(int64_t target, int64_t sequence) const {
        return "#EXTM3U\r\n#EXT-X-VERSION:3\r\n#EXT-X-ALLOW-CACHE:YES\r\n#EXT-X-TARGETDURATION:" +
               std::to_string(target) + "\r\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(sequence) + "\r\n";
    }

    MetaData meta;
};

}  // namespace

TEST_F(MetaDataPlaylistTest, OnDemandListIsWrittenWhole) {
    meta.segments = {makeSegment(0, 0, 10000), makeSegment(1, 10000, 10000), makeSegment(2, 20000, 4500)};
    meta.BuildM3u8(-1, true);
    EXPECT_EQ(header(5, 0) +
                  "#EXTINF:10.000,\r\n/play/slices/0.ts?id=ab12&segment=0\r\n"
                  "#EXTINF:10.000,\r\n/play/slices/1.ts?id=ab12&segment=1\r\n"
                  "#EXTINF:4.500,\r\n/play/slices/2.ts?id=ab12&segment=2\r\n"
                  "#EXT-X-ENDLIST\r\n",
              meta.playerM3u8);
    EXPECT_EQ("segment counts(2)", meta.playerM3u8Summary);

    MetaDataTestAccess(meta).header.version = "4";
    MetaDataTestAccess(meta).header.allowCache = "NO";
    MetaDataTestAccess(meta).header.targetDuration = 11;
    MetaDataTestAccess(meta).header.mediaSequence = 9;
    meta.BuildM3u8(0, false);
    EXPECT_EQ(
        0u, meta.playerM3u8.find("#EXTM3U\r\n#EXT-X-VERSION:4\r\n#EXT-X-ALLOW-CACHE:NO\r\n#EXT-X-TARGETDURATION:11\r\n"
                                 "#EXT-X-MEDIA-SEQUENCE:9\r\n#EXTINF:10.000,"));
    EXPECT_EQ(std::string::npos, meta.playerM3u8.find("ENDLIST"));
}

TEST_F(MetaDataPlaylistTest, ParsedFixtureRoundTripsToLocalUrls) {
    meta.ParseM3u8("#EXT-X-TARGETDURATION:1\n#EXT-X-DISCONTINUITY\n#EXTINF:1.25,\na.ts\n#EXTINF:2,\nb.ts\n", 0, true);
    meta.BuildM3u8(-1, true);
    EXPECT_EQ(header(1, 0) +
                  "#EXT-X-DISCONTINUITY\r\n#EXTINF:1.250,\r\n/play/slices/0.ts?id=ab12&segment=0\r\n"
                  "#EXTINF:2.000,\r\n/play/slices/1.ts?id=ab12&segment=1\r\n#EXT-X-ENDLIST\r\n",
              meta.playerM3u8);
}

TEST_F(MetaDataPlaylistTest, EngineTagsAreRepeatedWhenKept) {
    meta.SetKeepEngineTags(true);
    meta.ParseM3u8(
        "#EXT-ZENTO-DIRECT:0\n#EXT-ZENTO-TOTAL-DURATION:9\n#EXT-ZENTO-CKS:TN=1,SZ=5\n#EXTINF:1,\na."
        "ts\n",
        0, true);
    meta.BuildM3u8(-1, true);
    EXPECT_NE(std::string::npos,
              meta.playerM3u8.find("#EXT-X-MEDIA-SEQUENCE:0\r\n#EXT-ZENTO-TOTAL-DURATION:9\r\n"
                                   "#EXT-ZENTO-CKS:TN=1,SZ=5\r\n#EXT-ZENTO-DIRECT:0\r\n#EXTINF:1.000,\r\n"));
}

TEST_F(MetaDataPlaylistTest, LiveWindowCoversAMinuteBeforeTheAnchor) {
    fillLiveList();
    struct Case {
        int64_t time;
        int64_t firstId;
        int64_t lastId;
    };
    for (const Case c :
         {Case{1050, 100, 105}, Case{1100, 103, 109}, Case{1000, 100, 100}, Case{1, 100, 100}, Case{1075, 102, 108}}) {
        SCOPED_TRACE(c.time);
        meta.BuildM3u8(c.time, false);
        const std::vector<std::string> urls = listedUrls();
        ASSERT_EQ(static_cast<size_t>(c.lastId - c.firstId + 1), urls.size());
        EXPECT_EQ(MetaSegment(makeSegment(c.firstId, 0, 0)).localUrl, urls.front());
        EXPECT_EQ(MetaSegment(makeSegment(c.lastId, 0, 0)).localUrl, urls.back());
        EXPECT_EQ(0u, meta.playerM3u8.find(header(10, c.firstId)));
    }
    meta.BuildM3u8(1050, false);
    EXPECT_EQ(0u, meta.playerM3u8Summary.find("100,101,102,103,104,105 end time:"));
}

TEST_F(MetaDataPlaylistTest, BreakInIdsAnchorsTheWindow) {
    MetaDataTestAccess(meta).origin.type = MetaData::kTypeLive;
    meta.segments = {makeSegment(40, 400000, 10000), makeSegment(41, 410000, 10000), makeSegment(42, 420000, 10000),
                     makeSegment(90, 900000, 10000), makeSegment(91, 910000, 10000)};
    meta.segments[3].discontinuity = true;
    meta.BuildM3u8(950, false);  // id 90 starts within 60 s before the playing time
    std::vector<std::string> urls = listedUrls();
    ASSERT_EQ(4u, urls.size());
    EXPECT_EQ(meta.segments[3].localUrl, urls.back());
    EXPECT_EQ(0u, meta.playerM3u8Summary.find("40,41,42,(dis)90 end time:"));

    meta.BuildM3u8(1000, false);  // too far back: the last segment anchors
    urls = listedUrls();
    ASSERT_EQ(5u, urls.size());
    EXPECT_EQ(meta.segments[4].localUrl, urls.back());
}

TEST_F(MetaDataPlaylistTest, EmptyListWritesOnlyTheHeader) {
    MetaDataTestAccess(meta).header.mediaSequence = 77;
    MetaDataTestAccess(meta).header.targetDuration = 8;
    meta.BuildM3u8(1234, false);
    EXPECT_EQ(header(8, 77), meta.playerM3u8);
    meta.BuildM3u8(1234, true);
    EXPECT_EQ(header(8, 77) + "#EXT-X-ENDLIST\r\n", meta.playerM3u8);
}

TEST_F(MetaDataPlaylistTest, WindowOfZeroDurationsUsesTheHeaderTarget) {
    MetaDataTestAccess(meta).origin.type = MetaData::kTypeLive;
    meta.segments = {makeSegment(5, 1000, 0), makeSegment(6, 2000, 0)};
    meta.BuildM3u8(2, false);
    EXPECT_EQ(0u, meta.playerM3u8.find(header(5, 5)));
}

TEST_F(MetaDataPlaylistTest, MergingKnownSegmentsAddsNothing) {
    fillLiveList();
    MetaData newer;
    MetaDataTestAccess(newer).origin.type = MetaData::kTypeLive;
    newer.segments = meta.segments;
    meta.segments[0].index = 99;  // an index rebuild would renumber it
    EXPECT_EQ(0, meta.CombineWith(newer, false, false));
    EXPECT_EQ(10u, meta.segments.size());
    EXPECT_EQ(99u, meta.segments[0].index);
}

TEST_F(MetaDataPlaylistTest, MergeAppendsNewSegmentsInIdOrder) {
    fillLiveList();
    MetaData newer;
    MetaDataTestAccess(newer).origin.type = MetaData::kTypeLive;
    newer.SetP2pGroupId("ignored");
    MetaDataTestAccess(newer).header.version = "6";
    MetaDataTestAccess(newer).header.mediaSequence = 108;
    newer.segments = {makeSegment(108, 1080000, 10000), makeSegment(111, 1110000, 10000),
                      makeSegment(110, 1100000, 10000, 3)};
    meta.SetP2pGroupId("group");
    EXPECT_EQ(2, meta.CombineWith(newer, false, true));
    ASSERT_EQ(12u, meta.segments.size());
    EXPECT_EQ(110, meta.segments[10].id);
    EXPECT_EQ(111, meta.segments[11].id);
    EXPECT_EQ(11u, meta.segments[11].index);
    EXPECT_EQ("6", meta.GetHeader().version);
    EXPECT_EQ(108, meta.GetHeader().mediaSequence);
    EXPECT_EQ(10, meta.FindSegmentIndexByPieceId(MetaPiece::kTypePn, 1102));
}

TEST_F(MetaDataPlaylistTest, MergeWithoutGroupRenumbersAndReaddresses) {
    meta.segments = {makeSegment(7, 0, 1000)};
    MetaData newer;
    newer.segments = {makeSegment(3, 0, 1000), makeSegment(4, 0, 1000, 2), makeSegment(2, 123456, 1000)};
    newer.segments[0].uri = "c.ts";
    newer.segments[1].uri = "d.ts";
    EXPECT_EQ(3, meta.CombineWith(newer, false, false));
    ASSERT_EQ(4u, meta.segments.size());
    EXPECT_EQ(7, meta.segments[0].id);
    EXPECT_EQ(8, meta.segments[1].id);  // after the largest id
    EXPECT_EQ("c.ts", meta.segments[1].uri);
    EXPECT_EQ(3, meta.segments[1].pieces[0].id);  // a single piece takes the segment's old id
    EXPECT_EQ("/play/slices/8.ts?id=ab12&segment=8", meta.segments[1].localUrl);
    EXPECT_EQ(9, meta.segments[2].id);
    EXPECT_EQ(40, meta.segments[2].pieces[0].id);
    EXPECT_EQ(123, meta.segments[3].id);  // the start second
    EXPECT_EQ(&meta.segments[1], meta.FindSegment(8));
}

// A playlist that named the largest id there is leaves no id for a segment
// numbered after it: that one is left out, and one with a start time still
// comes in under its start second.
TEST_F(MetaDataPlaylistTest, MergeLeavesOutASegmentNoIdIsLeftFor) {
    meta.segments = {makeSegment(1, 0, 1000)};
    meta.segments[0].id = INT64_MAX;
    MetaData newer;
    newer.segments = {makeSegment(3, 0, 1000), makeSegment(2, 123456, 1000)};
    newer.segments[0].uri = "c.ts";
    EXPECT_EQ(1, meta.CombineWith(newer, false, false));
    ASSERT_EQ(2u, meta.segments.size());
    EXPECT_TRUE(meta.FindSegment(123));
    EXPECT_EQ(INT64_MAX, meta.segments.back().id);
}

TEST_F(MetaDataPlaylistTest, UpdateTakesPiecesButKeepsAddresses) {
    fillLiveList();
    MetaSegment newer = makeSegment(104, 1040000, 9000, 4);
    newer.uri = "other.ts";
    newer.localUrl = "/elsewhere";
    newer.paths = {"p1", "p2"};
    newer.completedTime = 55;
    MetaData other;
    other.segments = {newer};
    EXPECT_EQ(0, meta.CombineWith(other, true, false));
    const MetaSegment& updated = *meta.FindSegment(104);
    EXPECT_EQ(4u, updated.pieces.size());
    EXPECT_EQ(9000, updated.duration);
    EXPECT_EQ(55, updated.completedTime);
    EXPECT_EQ("s104.ts", updated.uri);
    EXPECT_EQ("/play/slices/104.ts?id=ab12&segment=104", updated.localUrl);
    EXPECT_TRUE(updated.paths.empty());
    EXPECT_EQ(4, meta.FindSegmentIndexByPieceId(MetaPiece::kTypePn, 1043));
}

TEST_F(MetaDataPlaylistTest, SameGroupMergeTakesSegmentsBeforeTheLastProgramStart) {
    fillLiveList();
    MetaData other;
    other.segments = {makeSegment(90, 900000, 10000), makeSegment(100, 1000000, 10000), makeSegment(91, 910000, 10000),
                      makeSegment(200, 2000000, 10000)};
    other.segments[0].beginOfMeta = true;
    EXPECT_EQ(0, meta.CombineSameGroup(other));  // the only program start is at index 0
    EXPECT_EQ(10u, meta.segments.size());

    other.segments[3].beginOfMeta = true;
    meta.SetP2pGroupId("group");
    EXPECT_EQ(2, meta.CombineSameGroup(other));  // 90 and 91; 100 exists already
    ASSERT_EQ(12u, meta.segments.size());
    EXPECT_EQ(90, meta.segments[0].id);
    EXPECT_EQ(91, meta.segments[1].id);
    EXPECT_EQ(-1, meta.FindSegmentIndex(200));
}

TEST_F(MetaDataPlaylistTest, GapsAreCountedOnceAndBounded) {
    meta.segments = {makeSegment(1, 0, 10000), makeSegment(2, 1000000, 10000), makeSegment(3, 1012000, 10000),
                     makeSegment(4, 812000, 10000)};
    meta.AccumulateGaps();
    EXPECT_EQ(2000 - 100000, meta.GetHeader().totalGapDuration);  // -210000 counts as -100000
    meta.AccumulateGaps();
    EXPECT_EQ(2000 - 100000, meta.GetHeader().totalGapDuration);
    for (size_t i = 1; i < meta.segments.size(); ++i) EXPECT_TRUE(meta.segments[i].gapCounted);
}

TEST_F(MetaDataPlaylistTest, MarkedSegmentsLeaveThePieceIndexes) {
    fillLiveList();
    ASSERT_FALSE(meta.pnIndex.empty());
    meta.MarkSegmentsFromMeta();
    meta.UpdateIndexes();
    EXPECT_TRUE(meta.pnIndex.empty());
    EXPECT_EQ(0u, meta.GetHeader().totalPieceCount);
    EXPECT_EQ(100000, meta.GetHeader().totalDuration);
}
