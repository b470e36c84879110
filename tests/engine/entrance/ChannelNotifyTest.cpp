#include <gtest/gtest.h>

#include "engine/core/entrance/ChannelNotify.h"

namespace {

using core::entrance::ChannelNotify;

struct RangeCase {
    const char* name;
    int32_t first;
    int32_t last;
    int32_t size;
    int32_t start;
    int32_t end;
    int32_t length;
};

TEST(ChannelNotifyTest, ComputesRangesOverASegment) {
    const RangeCase cases[] = {
        {"first two bytes", 0, 1, 1000, 0, 1, 2},
        {"open end", 500, -1, 1000, 500, 999, 500},
        {"last hundred", -1, 100, 1000, 900, 999, 100},
        {"end beyond data", 0, 5000, 1000, 0, 999, 1000},
        {"suffix longer than data", -1, 5000, 1000, 0, 999, 5000},
        {"start past end", 2000, 2100, 1000, 999, 999, 0},
        {"end before start", 10, 5, 1000, 10, 10, 0},
        {"empty data", 0, 1, 0, 0, 0, 0},
    };
    for (const RangeCase& c : cases) {
        ChannelNotify record;
        record.hasRange = true;
        record.rangeStart = c.first;
        record.rangeEnd = c.last;
        const ChannelNotify::Range range = record.ComputeRange(c.size);
        EXPECT_EQ(range.start, c.start) << c.name;
        EXPECT_EQ(range.end, c.end) << c.name;
        EXPECT_EQ(range.length, c.length) << c.name;
    }
}

TEST(ChannelNotifyTest, NewRecordWaitsForNoSegmentAndHasSentNothing) {
    ChannelNotify record;
    EXPECT_EQ(record.segmentId, -1);
    EXPECT_LE(record.sentBytes, 0);
    EXPECT_GT(record.createTime, 0);
    EXPECT_EQ(record.SendRange("abc"), 0);  // no connection: nothing to send on
}

}  // namespace
