#include <gtest/gtest.h>

#include <sstream>

#include "Classes/Helpers/Extensions/NSStringDateStringFormat.h"
#include "Classes/Helpers/WNDateFormatter.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using foundation::Clock;
using foundation::Date;
using foundation::TimeZone;

constexpr const char* kZone = "Asia/Shanghai";

class DateHelpersTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        TimeZone::setDefaultZone(*TimeZone::named(kZone));
        Clock::useVirtual();
    }
    void TearDown() override {
        TimeZone::setDefaultZone(std::nullopt);
        apptest::resetAppState();
    }
    // The virtual clock only moves forward, so every "now" of a test lies
    // after the real one: in the years after the current one.
    static int64_t nextYear() { return foundation::Calendar().components(Date::now()).year + 1; }
    static Date local(int64_t year, int month, int day, int hour, int minute) {
        return *foundation::Calendar().date({year, month, day, hour, minute, 0});
    }
    // Half a second past when: a landing right on when may fall a rounding
    // error short of it, and the helpers, which read now to the microsecond,
    // would then see the second before or after it by chance.
    static void moveNowTo(Date when) {
        ASSERT_GT(when.secondsSince1970, Clock::wallSeconds());
        Clock::advanceVirtual(Clock::fromSeconds(when.secondsSince1970 + 0.5 - Clock::wallSeconds()));
    }
    static std::string stamp(Date date) { return std::to_string(static_cast<long long>(date.secondsSince1970)); }
};

TEST_F(DateHelpersTest, RelativeTextsAgreeWithPythonAcrossYearBoundaries) {
    const int64_t y = nextYear();
    const Date nows[] = {local(y, 1, 1, 9, 30), local(y, 3, 1, 23, 10), local(y + 1, 1, 2, 0, 5),
                         local(y + 2, 12, 31, 8, 0)};
    // Hours before now: earlier today, last night, the week before, a
    // month, the same day a year ago, more than a year, tomorrow.
    const double hoursBack[] = {0,          2,      9,       20,       30,       50,       75,       24 * 4,
                                24 * 6 + 3, 24 * 7, 24 * 40, 24 * 364, 24 * 365, 24 * 366, 24 * 500, -20};
    std::ostringstream input;
    std::vector<std::string> actual;
    for (Date now : nows) {
        moveNowTo(now);
        for (double hours : hoursBack) {
            Date when = now.addingTimeInterval(-hours * 3600);
            auto ts = stamp(when);
            input << kZone << ' ' << stamp(Date::now()) << ' ' << ts << '\n';
            auto group = WNDateFormatter::getCallDateGrouping(ts);
            actual.push_back(WNDateFormatter::getCallDate(ts) + "|" + group["strdate"] + "|" + group["strtime"] + "|" +
                             NSStringDateStringFormat::formatterMMDDDateWithWeek(
                                 foundation::DateFormatter("yyyyMMdd").string(when)) +
                             "|" + WNDateFormatter::dayOfWeek(ts));
        }
    }
    testsupport::TempDir dir;
    testsupport::writeFile(dir.path() / "cases.txt", input.str());
    std::string output;
    auto script = testsupport::sourceDir() / "tests/app/Helpers/date_helpers_expected.py";
    ASSERT_EQ(
        testsupport::runCommand("python3 " + script.string() + " < " + (dir.path() / "cases.txt").string(), &output),
        0);
    std::istringstream expected(output);
    std::istringstream cases(input.str());
    for (const auto& line : actual) {
        std::string want, which;
        std::getline(expected, want);
        std::getline(cases, which);
        EXPECT_EQ(line, want) << which;
    }
}

TEST_F(DateHelpersTest, TodayIsTodaysDateNotTheSameDayOfAnotherYear) {
    const int64_t y = nextYear();
    moveNowTo(local(y, 5, 1, 12, 0));
    EXPECT_EQ(NSStringDateStringFormat::formatterMMDDDateWithWeek(std::to_string(y) + "0501").rfind("今天 ", 0), 0u);
    EXPECT_EQ(NSStringDateStringFormat::formatterMMDDDateWithWeek("20160501"), "5月1日 星期日");
    EXPECT_EQ(NSStringDateStringFormat::formatterMMDDDateWithWeek("2016050"), "");
    EXPECT_EQ(NSStringDateStringFormat::formatterMMDDDateWithWeek("2016x501"), "");
}

TEST_F(DateHelpersTest, ServerTimeDifferenceMovesTheDayChangeToElevenAtNight) {
    const int64_t y = nextYear();
    moveNowTo(local(y, 6, 10, 22, 59));
    foundation::UserDefaults::standard().setInteger(3600, WNDateFormatter::kServerTimeDiffKey);
    const Date noon = local(y, 6, 10, 12, 0);
    EXPECT_EQ(WNDateFormatter::daysFromToday(noon), 0);
    Clock::advanceVirtual(Clock::fromSeconds(60));
    EXPECT_EQ(WNDateFormatter::daysFromToday(noon), 1);
    EXPECT_NEAR(WNDateFormatter::getServerDate().timeIntervalSince(Date::now()), 3600, 1e-6);
    EXPECT_EQ(WNDateFormatter::secondsFromDate(Date::now().addingTimeInterval(7200)), 0);
    foundation::UserDefaults::standard().setString("-60", WNDateFormatter::kServerTimeDiffKey);
    EXPECT_EQ(WNDateFormatter::secondsFromDate(Date::now().addingTimeInterval(-100)), 40);
}

TEST_F(DateHelpersTest, ClockTextsWeekdaysAndIntervals) {
    struct Case {
        int seconds;
        const char* minutes;
        const char* hours;
    };
    const Case cases[] = {{59, "00:59", "00:00:59"},      {3600, "01:00:00", "01:00:00"},
                          {3725, "01:02:05", "01:02:05"}, {-5, "00:00", "00:00:00"},
                          {0, "00:00", "00:00:00"},       {360000, "100:00:00", "100:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(WNDateFormatter::secondsToMinutes(c.seconds), c.minutes) << c.seconds;
        EXPECT_EQ(WNDateFormatter::secondsToHoursMinutes(c.seconds), c.hours) << c.seconds;
    }
    EXPECT_FALSE(WNDateFormatter::computingTimeInterval("100", "159"));
    EXPECT_TRUE(WNDateFormatter::computingTimeInterval("100", "160"));
    EXPECT_EQ(WNDateFormatter::dayOfWeek(std::string("0")), "Thu");
    EXPECT_EQ(WNDateFormatter::dayOfWeek(std::string("x")), "Thu");
    const std::pair<const char*, int> weekdays[] = {{"Mon", 1}, {"Sunday", 7}, {"Sat", 6}, {"mon", 0}, {"", 0}};
    for (auto [text, number] : weekdays) EXPECT_EQ(WNDateFormatter::dayOfWeekType(std::string(text)), number) << text;
    EXPECT_EQ(WNDateFormatter::dayOfWeekType(std::nullopt), 0);
    EXPECT_EQ(WNDateFormatter::timeStampToSeconds(std::string("1970-01-01 08:00:01")), "1");
    EXPECT_EQ(WNDateFormatter::timeStampToSeconds(std::string("1970-13-01 08:00:01")), "0");
    EXPECT_FALSE(WNDateFormatter::timeStampToDate(std::string("soon")));
    EXPECT_EQ(WNDateFormatter::calculateServerTimeDifference(std::nullopt), "0");
    EXPECT_EQ(WNDateFormatter::calculateServerTimeDifference(std::string("bad")), "0");
    auto inAMinute = foundation::DateFormatter("yyyy-MM-dd HH:mm:ss").string(Date::now().addingTimeInterval(61));
    auto difference = std::stol(WNDateFormatter::calculateServerTimeDifference(inAMinute));
    EXPECT_TRUE(difference == 60 || difference == 61) << difference;
}

TEST_F(DateHelpersTest, PercentDecodingRefusesBrokenEscapes) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"a%20b", "a b"},      {"%E4%BB%8A%E5%A4%A9", "今天"}, {"100%", std::nullopt},       {"%4", std::nullopt},
        {"%zz", std::nullopt}, {"%FF%FE", std::nullopt},       {"plain+text", "plain+text"}, {"%25", "%"},
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(NSStringDateStringFormat::URLDecodeString(text), decoded) << text;
}

}  // namespace
