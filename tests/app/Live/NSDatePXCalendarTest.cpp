#include <gtest/gtest.h>

#include <sstream>

#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/TimeZone.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using C = NSDatePXCalendar;
using foundation::Date;
using livetest::localDate;

std::string day(Date date) { return C::pxc_dateStringWithFormat(date, "yyyyMMdd"); }

class NSDatePXCalendarTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        apptest::resetAppState();
        foundation::TimeZone::setDefaultZone(*foundation::TimeZone::named(GetParam()));
        foundation::Clock::useVirtual();
    }
    void TearDown() override {
        foundation::TimeZone::setDefaultZone(std::nullopt);
        apptest::resetAppState();
    }
};

// Twenty-four months, leap February included, against Python's calendar and
// datetime; the dates are taken at midnight and at the day's last minute so
// that a helper that slips into the neighbouring day shows.
TEST_P(NSDatePXCalendarTest, MonthHelpersAgreeWithPythonOverTwoYears) {
    std::ostringstream months;
    for (int i = 0; i < 24; ++i) months << 2015 + (i + 11) / 12 << ' ' << (i + 11) % 12 + 1 << '\n';
    std::string expected;
    auto script = testsupport::sourceDir() / "tests/app/Live/calendar_expected.py";
    ASSERT_EQ(testsupport::runCommand("printf '" + months.str() + "' | python3 '" + script.string() + "'", &expected),
              0);

    std::istringstream lines(months.str());
    std::ostringstream ours;
    for (int year, month; lines >> year >> month;) {
        Date noonFirst = localDate(year, month, 1), noonFifteenth = localDate(year, month, 15);
        Date noonLast = localDate(year, month, C::pxc_totaldays(noonFirst));
        ours << C::pxc_totaldays(noonFirst) << ' ' << C::pxc_weekday(noonFirst) << ' ' << C::pxc_weekCount(noonFirst)
             << ' ' << day(C::pxc_lastDate(noonFifteenth)) << ' ' << day(C::pxc_dateByAddingMonths(noonLast, 1)) << ' '
             << day(C::pxc_dateByAddingDays(noonFifteenth, 20)) << ' ' << C::pxc_shortWeekday(noonFifteenth) << '\n';
        for (auto [hour, minute] : {std::pair{0, 0}, std::pair{23, 59}}) {
            Date first = localDate(year, month, 1, hour, minute);
            Date fifteenth = localDate(year, month, 15, hour, minute);
            Date lastDay = localDate(year, month, C::pxc_totaldays(noonFirst), hour, minute);
            EXPECT_EQ(C::pxc_firstDate(lastDay), localDate(year, month, 1, 0, 0));
            EXPECT_EQ(C::pxc_Date(fifteenth), localDate(year, month, 15, 0, 0));
            EXPECT_EQ(C::pxc_lastDate(first), localDate(year, month, C::pxc_totaldays(noonFirst), 0, 0));
            EXPECT_EQ(C::pxc_day(lastDay), C::pxc_totaldays(noonFirst));
            EXPECT_TRUE(C::pxc_isSameMonth(first, lastDay));
        }
    }
    EXPECT_EQ(ours.str(), expected);
}

// Equal months or days of different years are different months and days,
// and "today" is today's date with its year.
TEST_P(NSDatePXCalendarTest, SameMonthAndTodayCompareTheYear) {
    int64_t year = foundation::Calendar().components(Date::now()).year + 1;
    livetest::moveNowTo(localDate(year, 5, 20, 10, 0));
    EXPECT_TRUE(C::pxc_isToday(localDate(year, 5, 20, 23, 59)));
    EXPECT_FALSE(C::pxc_isToday(localDate(year - 1, 5, 20, 10, 0)));
    EXPECT_FALSE(C::pxc_isToday(localDate(year + 1, 5, 20, 10, 0)));
    EXPECT_FALSE(C::pxc_isSameMonth(localDate(year, 5, 1), localDate(year - 1, 5, 1)));
    EXPECT_FALSE(C::pxc_isSameDay(localDate(year, 5, 1), localDate(year - 1, 5, 1)));
    EXPECT_TRUE(C::pxc_isSameDay(localDate(year, 5, 1, 0, 0), localDate(year, 5, 1, 23, 59)));
    EXPECT_EQ(C::pxc_weekCount(localDate(2015, 2, 1)), 4);   // 28 days from a Sunday
    EXPECT_EQ(C::pxc_weekCount(localDate(2016, 10, 1)), 6);  // 31 days from a Saturday
}

INSTANTIATE_TEST_SUITE_P(Zones, NSDatePXCalendarTest, testing::Values("Asia/Shanghai", "Europe/London"));

}  // namespace
