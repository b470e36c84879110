#include <gtest/gtest.h>

#include "engine/entrance/ChannelNotify.h"

namespace {

using core::entrance::ChannelNotify;

TEST(ChannelNotifyTest, NewRecordWaitsForNoSegmentAndHasSentNothing) {
    ChannelNotify record;
    EXPECT_EQ(record.segmentId(), -1);
    EXPECT_LE(record.sentBytes(), 0);
    EXPECT_GT(record.createTime(), 0);
    EXPECT_FALSE(record.hasRange());
    EXPECT_EQ(record.SendRange("abc"), 0);  // no connection: nothing to send on
}

}  // namespace
