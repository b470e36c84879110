#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/MetaSegment.h"
#include "tests/engine/core/supernode/EngineTestLog.h"

using core::supernode::MetaPiece;
using core::supernode::MetaSegment;

namespace {

class MetaSegmentTest : public testing::Test {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    static MetaSegment segmentOfSizes(std::initializer_list<int32_t> sizes) {
        MetaSegment segment;
        for (int32_t size : sizes) {
            MetaPiece piece;
            piece.id = static_cast<int64_t>(segment.pieces.size());
            piece.size = size;
            piece.offset = segment.size;
            segment.size += size;
            segment.pieces.push_back(piece);
        }
        return segment;
    }
};

}  // namespace

TEST_F(MetaSegmentTest, NewSegmentHasNoIdAndNoFileOffset) {
    MetaSegment segment;
    EXPECT_EQ(-1, segment.id);
    EXPECT_EQ(-1, segment.fileOffset);
    EXPECT_TRUE(segment.pieces.empty());
    EXPECT_TRUE(segment.paths.empty());
}

TEST_F(MetaSegmentTest, CompletionCountsOnlyCompletedPieces) {
    MetaSegment segment = segmentOfSizes({100, 200, 300});
    segment.pieces[0].completedTime = 5;
    segment.pieces[2].completedTime = 5;
    segment.UpdateCompletion();
    EXPECT_EQ(2, segment.completedPieceCount);
    EXPECT_EQ(400, segment.completedSize);
    EXPECT_EQ(0, segment.completedTime);

    segment.pieces[1].completedTime = 9;
    const int64_t now = segment.UpdateCompletion();
    EXPECT_EQ(now, segment.completedTime);
    EXPECT_EQ(now, segment.lastReceiveTime);
    EXPECT_EQ(600, segment.completedSize);
}

// Pieces counted one at a time as they arrive, in any order, give what a
// recount of the whole list gives, and the segment completes with the last.
TEST_F(MetaSegmentTest, PiecesCountedAsTheyArriveMatchARecount) {
    for (const std::vector<size_t>& order : {std::vector<size_t>{0, 1, 2, 3}, std::vector<size_t>{3, 1, 0, 2}}) {
        MetaSegment counted = segmentOfSizes({100, 200, 0, 300});
        counted.size = 1000;
        for (size_t step = 0; step < order.size(); ++step) {
            MetaPiece& piece = counted.pieces[order[step]];
            piece.completedTime = 7;
            counted.AddCompletedPiece(piece);
            MetaSegment recounted = counted;
            recounted.UpdateCompletion();
            EXPECT_EQ(recounted.completedPieceCount, counted.completedPieceCount) << step;
            EXPECT_EQ(recounted.completedSize, counted.completedSize) << step;
            EXPECT_EQ(step + 1 == order.size(), counted.completedTime > 0) << step;
        }
        EXPECT_EQ(600, counted.completedSize);
    }
}

// A count left over from an earlier list (already full) is rebuilt from the
// pieces rather than pushed past their number.
TEST_F(MetaSegmentTest, AFullCountIsRebuiltFromThePieces) {
    MetaSegment segment = segmentOfSizes({100, 200});
    segment.completedPieceCount = 2;
    segment.completedSize = 300;
    segment.pieces[1].completedTime = 3;
    segment.AddCompletedPiece(segment.pieces[1]);
    EXPECT_EQ(1, segment.completedPieceCount);
    EXPECT_EQ(200, segment.completedSize);
    EXPECT_EQ(0, segment.completedTime);
}

TEST_F(MetaSegmentTest, PiecesOfUnknownSizeCompleteWithTheSegmentSize) {
    MetaSegment segment = segmentOfSizes({0, 0});
    segment.size = 4096;
    for (MetaPiece& piece : segment.pieces) piece.completedTime = 1;
    segment.UpdateCompletion();
    EXPECT_EQ(4096, segment.completedSize);
}

TEST_F(MetaSegmentTest, ReceiveSpeedNeedsAStartInThePast) {
    MetaSegment segment = segmentOfSizes({1000});
    segment.pieces[0].completedTime = 1;
    segment.receiveSpeed = 42;
    segment.UpdateCompletion();  // no start time
    EXPECT_EQ(42, segment.receiveSpeed);

    segment.startReceiveTime = core::common::GetTickMicroseconds() + 60000000;
    segment.UpdateCompletion();  // start in the future
    EXPECT_EQ(42, segment.receiveSpeed);

    segment.startReceiveTime = core::common::GetTickMicroseconds() - 2000000;
    segment.UpdateCompletion();
    EXPECT_GT(segment.receiveSpeed, 0);
    EXPECT_LE(segment.receiveSpeed, 500);  // 1000 bytes over at least 2 s
}

TEST_F(MetaSegmentTest, ResetReceiveStateClearsSegmentAndPieces) {
    MetaSegment segment = segmentOfSizes({10, 10});
    for (MetaPiece& piece : segment.pieces) piece.completedTime = piece.playedTime = 3;
    segment.UpdateCompletion();
    segment.playedTime = 8;
    segment.ResetReceiveState();
    EXPECT_EQ(0, segment.completedTime);
    EXPECT_EQ(0, segment.completedSize);
    EXPECT_EQ(0, segment.completedPieceCount);
    EXPECT_EQ(0, segment.playedTime);
    for (const MetaPiece& piece : segment.pieces) {
        EXPECT_EQ(0, piece.completedTime);
        EXPECT_EQ(0, piece.playedTime);
    }
}

TEST_F(MetaSegmentTest, FindPieceIndexTellsTnFromPn) {
    MetaSegment segment = segmentOfSizes({1, 1});
    segment.pieces[0].id = 7;
    segment.pieces[1].id = 7;
    segment.pieces[1].type = MetaPiece::kTypePn;
    EXPECT_EQ(0, segment.FindPieceIndex(MetaPiece::kTypeTn, 7));
    EXPECT_EQ(1, segment.FindPieceIndex(MetaPiece::kTypePn, 7));
    EXPECT_EQ(-1, segment.FindPieceIndex(MetaPiece::kTypePn, 8));
}

// Ids as playlists number them: counting up from any first id, with gaps,
// out of order, repeated, of both types, and at the ends of the id range.
TEST_F(MetaSegmentTest, FindPieceIndexFindsEveryPieceHoweverNumbered) {
    constexpr int32_t tn = MetaPiece::kTypeTn;
    constexpr int32_t pn = MetaPiece::kTypePn;
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int64_t>> pieces;  // type, id in list order
        int32_t type;
        int64_t id;
        int64_t expected;
    };
    const std::vector<Case> cases = {
        {"counting up from 0", {{tn, 0}, {tn, 1}, {tn, 2}}, tn, 2, 2},
        {"counting up from 1000", {{tn, 1000}, {tn, 1001}, {tn, 1002}}, tn, 1001, 1},
        {"before the first id", {{tn, 1000}, {tn, 1001}}, tn, 999, -1},
        {"past the last id", {{tn, 1000}, {tn, 1001}}, tn, 1002, -1},
        {"a gap moves the rest", {{tn, 10}, {tn, 12}, {tn, 13}}, tn, 13, 2},
        {"a gap leaves the guess on another id", {{tn, 10}, {tn, 12}, {tn, 14}}, tn, 12, 1},
        {"out of order", {{tn, 5}, {tn, 3}, {tn, 4}}, tn, 3, 1},
        {"other type at the guess", {{tn, 7}, {pn, 8}, {tn, 8}}, tn, 8, 2},
        {"pn asked, tn first", {{tn, 7}, {pn, 7}}, pn, 7, 1},
        {"tn asked, pn first", {{pn, 7}, {tn, 7}}, tn, 7, 1},
        {"type not present", {{tn, 0}, {tn, 1}}, pn, 1, -1},
        {"lowest id asked", {{tn, 0}, {tn, 1}}, tn, lowest, -1},
        {"highest id asked", {{tn, 0}, {tn, 1}}, tn, highest, -1},
        {"first id lowest", {{tn, lowest}, {tn, lowest + 1}}, tn, lowest + 1, 1},
        {"first id lowest, highest asked", {{tn, lowest}, {tn, lowest + 1}}, tn, highest, -1},
        {"negative ids", {{tn, -3}, {tn, -2}, {tn, -1}}, tn, -1, 2},
        {"repeated id off its place", {{tn, 4}, {tn, 9}, {tn, 9}}, tn, 9, 1},
        {"no pieces", {}, tn, 0, -1},
    };
    for (const Case& test : cases) {
        MetaSegment segment;
        for (const auto& [type, id] : test.pieces) {
            MetaPiece piece;
            piece.type = type;
            piece.id = id;
            segment.pieces.push_back(piece);
        }
        EXPECT_EQ(test.expected, segment.FindPieceIndex(test.type, test.id)) << test.name;
    }
}

TEST_F(MetaSegmentTest, LocalUrlAndContentId) {
    MetaSegment segment;
    segment.id = 7;
    EXPECT_EQ("/play/slices/7.ts?id=ab12&segment=7", segment.MakeLocalUrl("ab12"));
    // md5("/vod/seg0.ts"): query and fragment are not part of the content id.
    segment.SetContentIdFromUrl("http://cdn.test:8080/vod/seg0.ts?key=1#x");
    EXPECT_EQ("2f525d4cff8730392b42b67d1ebab69c", segment.contentId);
}

TEST_F(MetaSegmentTest, JsonCountsPendingPieces) {
    MetaSegment segment = segmentOfSizes({10, 10, 10});
    segment.pieces[0].receiveStartTime = 5;  // pending
    segment.pieces[1].receiveStartTime = 5;
    segment.pieces[1].completedTime = 6;  // done
    json::Value out(json::objectValue);
    segment.ToJson(out);
    EXPECT_EQ(1, out.find("pendingPieceCount").asInt());
    EXPECT_EQ(3u, out.find("pieceCount").asUInt());
    EXPECT_EQ(3u, out.find("pieces").size());
    EXPECT_EQ(-1, out.find("id").asInt64());
}
