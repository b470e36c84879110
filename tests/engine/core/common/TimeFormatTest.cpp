#include "engine/core/common/TimeFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace core::common {
namespace {

// Local-time texts are checked in a fixed zone, two hours east of UTC.
class TimeFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "XST-2", 1);
        tzset();
    }
};

constexpr int64_t kHttpExample = 784111777;  // 1994-11-06 08:49:37 UTC

TEST_F(TimeFormatTest, DateTexts) {
    EXPECT_EQ(FormatHttpDate(kHttpExample, true), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(FormatHttpDate(kHttpExample, false), "Sun, 06 Nov 1994 10:49:37");
    EXPECT_EQ(FormatTime(kHttpExample, true), "1994-11-06 08:49:37");
    EXPECT_EQ(FormatTime(kHttpExample, false), "1994-11-06 10:49:37");
    EXPECT_EQ(FormatLocalTime(0), "1970-01-01 02:00:00");
}

TEST_F(TimeFormatTest, PreciseTimeKeepsMillisecondsOrMicroseconds) {
    const int64_t micro = kHttpExample * 1000000 + 123456;
    EXPECT_EQ(FormatPreciseTime(micro, true), "1994-11-06 10:49:37.123");
    EXPECT_EQ(FormatPreciseTime(micro, false), "1994-11-06 10:49:37.123456");
    EXPECT_EQ(FormatPreciseTime(-1, false), "1970-01-01 01:59:59.999999");
    EXPECT_EQ(FormatPreciseTimeNow().size(), 23u);
}

TEST_F(TimeFormatTest, TemplatesBracedAndBare) {
    // 2016-01-02 03:04:05 in the test zone.
    const int64_t seconds = 1451703845 - 2 * 3600;
    EXPECT_EQ(FormatTimeTemplate("{Y}-{m}-{d}T{H}.{i}.{s}", seconds, true), "2016-01-02T03.04.05");
    EXPECT_EQ(FormatTimeTemplate("Today Y", seconds, false), "To02ay 2016");
    EXPECT_EQ(FormatTimeTemplate("Today {Y}", seconds, true), "Today 2016");
}

TEST_F(TimeFormatTest, IpAddressText) {
    EXPECT_EQ(FormatIpAddress(0x7F000001), "127.0.0.1");
    EXPECT_EQ(FormatIpAddress(0xFFFFFFFF), "255.255.255.255");
}

}  // namespace
}  // namespace core::common
