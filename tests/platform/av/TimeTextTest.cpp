#include <gtest/gtest.h>

#include <limits>

#include "platform/av/TimeText.h"

namespace {

TEST(TimeTextTest, ClockTextsOfPositionsAndDurations) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* hhmmss;
        const char* mmss;
    };
    const Case cases[] = {
        {0, "00:00:00", "00:00"},
        {0.4, "00:00:00", "00:00"},
        {59.99, "00:00:59", "00:59"},
        {3725.9, "01:02:05", "02:05"},  // the short form drops whole hours
        {360000, "100:00:00", "00:00"},
        // An item still loading, a live stream, a bad reading: zero, never a wild number.
        {kNaN, "00:00:00", "00:00"},
        {kInfinity, "00:00:00", "00:00"},
        {-kInfinity, "00:00:00", "00:00"},
        {-1, "00:00:00", "00:00"},
        {1e300, "00:00:00", "00:00"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.seconds);
        EXPECT_EQ(av::timeTextHHMMSS(test.seconds), test.hhmmss);
        EXPECT_EQ(av::timeTextMMSS(test.seconds), test.mmss);
    }
}

}  // namespace
