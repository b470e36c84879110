#include <gtest/gtest.h>

#include <vector>

#include "engine/protocol/cdn/RangeRequest.h"
#include "tests/engine/protocol/ChannelStandIn.h"

namespace protocoltest {
namespace {

using core::supernode::MetaPiece;
using protocol::cdn::RangeRequest;

std::vector<int64_t> Ids(const std::vector<MetaPiece>& pieces) {
    std::vector<int64_t> ids;
    for (const MetaPiece& piece : pieces) ids.push_back(piece.id);
    return ids;
}

TEST(CdnRangeRequest, TakesTheFirstRunOfNeighbours) {
    const auto segment = ChannelStandIn::MakeSegment(1, "http://127.0.0.1:9/s.ts", 10, 1000, 0);
    const struct {
        const char* what;
        std::vector<int> picked;     // piece indexes, in request order
        std::vector<int> completed;  // indexes already handed on
        int unknownSizeAt;           // index whose size is unknown, -1 none
        int64_t fileOffset;
        std::vector<int64_t> run;
        std::vector<int64_t> rest;
        int offset;
        int length;
    } cases[] = {
        {"3 4 5 and 8", {8, 4, 3, 5}, {}, -1, -1, {3, 4, 5}, {8}, 3000, 3000},
        {"a gap ends the run", {3, 5, 6}, {}, -1, -1, {3}, {5, 6}, 3000, 1000},
        {"complete pieces are left out", {2, 3, 4}, {2}, -1, -1, {3, 4}, {}, 3000, 2000},
        {"whole segment of a playlist",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {},
         -1,
         -1,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {},
         0,
         0},
        {"whole segment of a file keeps its range",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {},
         -1,
         5000,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {},
         0,
         10000},
        {"a piece of unknown size takes the whole file", {1, 5, 7}, {}, 5, -1, {1, 5, 7}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RangeRequest range;
        range.segmentSize = segment.size;
        range.fileOffset = c.fileOffset;
        for (int index : c.picked) {
            MetaPiece piece = segment.pieces[static_cast<size_t>(index)];
            if (index == c.unknownSizeAt) piece.size = 0;
            for (int done : c.completed) piece.completedTime = done == index ? 1 : piece.completedTime;
            ASSERT_TRUE(range.AddPiece(piece));
        }
        EXPECT_FALSE(range.AddPiece(segment.pieces[static_cast<size_t>(c.picked[0])]));
        RangeRequest rest;
        range.TakeRun(rest);
        EXPECT_EQ(Ids(range.pieces), c.run);
        EXPECT_EQ(Ids(rest.pieces), c.rest);
        EXPECT_EQ(range.offset, c.offset);
        EXPECT_EQ(range.length, c.length);
    }
}

}  // namespace
}  // namespace protocoltest
