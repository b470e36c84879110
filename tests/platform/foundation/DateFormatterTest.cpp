#include <gtest/gtest.h>

#include <sstream>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"
#include "tests/support/TestSupport.h"

using foundation::Calendar;
using foundation::Clock;
using foundation::Date;
using foundation::DateFormatter;
using foundation::Locale;
using foundation::TimeZone;

namespace {

const Locale kEnglish = Locale::named("en_US");
// 2016-05-01 13:04:05.678 UTC, a Sunday.
const Date kMayDay{1462107845.678};

TimeZone zone(const std::string& name) {
    auto z = TimeZone::named(name);
    EXPECT_TRUE(z) << name;
    return z.value_or(TimeZone::gmt());
}

}  // namespace

TEST(DateFormatter, WritesThePatternsTheApplicationUses) {
    struct Case {
        const char* pattern;
        const char* zone;
        const char* expected;
    };
    const Case cases[] = {
        {"yyyyMMddHHmmss", "GMT+08:00", "20160501210405"},
        {"yyyy-MM-dd HH:mm:ss", "Asia/Shanghai", "2016-05-01 21:04:05"},
        {"yyyy-MM-dd HH:mm:ss.sss", "GMT+08:00", "2016-05-01 21:04:05.005"},
        {"yyyy-MM-dd HH:mm:ss:SSS", "GMT", "2016-05-01 13:04:05:678"},
        {"yyyy/MM/dd HH:mm:ss:SSS", "GMT", "2016/05/01 13:04:05:678"},
        {"yyyy'-'MM'-'dd'", "GMT", "2016-05-01"},
        {"EEE", "GMT", "Sun"},
        {"EEEE", "GMT", "Sunday"},
        {"a hh:mm", "GMT", "PM 01:04"},
        {" a hh:mm", "GMT+08:00", " PM 09:04"},
        {"EEE a HH:mm", "GMT", "Sun PM 13:04"},
        {"MMM dd a HH:mm", "GMT", "May 01 PM 13:04"},
        {"yyyy-MM-dd a HH:mm", "GMT", "2016-05-01 PM 13:04"},
        {"MMdd", "GMT", "0501"},
        {"MM.dd", "GMT", "05.01"},
        {"yyyyMM", "GMT", "201605"},
        {"HH:mm 'o''clock' Z", "GMT+08:00", "21:04 o'clock +0800"},
    };
    for (const Case& c : cases) {
        DateFormatter formatter(c.pattern, zone(c.zone), kEnglish);
        EXPECT_EQ(formatter.string(kMayDay), c.expected) << c.pattern;
    }
    DateFormatter chinese("yyyy-MM-dd a hh:mm EEEE", zone("GMT+08:00"), Locale::named("zh_CN"));
    EXPECT_EQ(chinese.string(kMayDay), "2016-05-01 下午 09:04 星期日");
}

TEST(DateFormatter, ParsesWholeTextsAndRefusesTheRest) {
    DateFormatter compact("yyyyMMddHHmmss", zone("GMT+08:00"), kEnglish);
    EXPECT_EQ(compact.date("20160501210405"), Date{1462107845});
    DateFormatter dashed("yyyy-MM-dd HH:mm:ss", zone("Asia/Shanghai"), kEnglish);
    EXPECT_EQ(dashed.date("2016-05-01 21:04:05"), Date{1462107845});
    EXPECT_EQ(dashed.date("2016-5-1 21:04:05"), Date{1462107845});
    DateFormatter twelveHour("yyyy-MM-dd hh:mm a", TimeZone::gmt(), kEnglish);
    EXPECT_EQ(twelveHour.date("2016-05-01 12:30 am"), Date{1462062600});
    EXPECT_EQ(twelveHour.date("2016-05-01 01:04 PM"), Date{1462107840});
    DateFormatter logDay("yyyy'-'MM'-'dd'", TimeZone::gmt(), kEnglish);
    EXPECT_EQ(logDay.date("2016-05-01"), Date{1462060800});

    const char* bad[] = {"",
                         "2016050121040",
                         "201605012104059",
                         "20161301000000",
                         "20160230000000",
                         "20160501250000",
                         "2016050121040x",
                         "abcdefghijklmn"};
    for (const char* text : bad) EXPECT_FALSE(compact.date(text)) << text;
    EXPECT_FALSE(dashed.date("2016-05-01 21:04:05 trailing"));
    EXPECT_FALSE(logDay.date("2016-5"));
}

TEST(TimeZone, OffsetsAgreeWithPythonZoneinfo) {
    const char* names[] = {"Asia/Shanghai", "America/New_York", "Europe/Berlin", "Australia/Sydney"};
    const int64_t instants[] = {0, 1462107845, 1710054000, 1710059400, 2100000000, 4102444800};
    std::ostringstream script;
    script << "import datetime, zoneinfo\n";
    for (const char* name : names) {
        for (int64_t t : instants) {
            script << "print(int(datetime.datetime.fromtimestamp(" << t << ", zoneinfo.ZoneInfo(\"" << name
                   << "\")).utcoffset().total_seconds()))\n";
        }
    }
    std::string output;
    ASSERT_EQ(testsupport::runCommand("python3 -c '" + script.str() + "'", &output), 0);
    std::istringstream expected(output);
    for (const char* name : names) {
        TimeZone z = zone(name);
        for (int64_t t : instants) {
            int want = 0;
            expected >> want;
            EXPECT_EQ(z.secondsFromGMT(Date{double(t)}), want) << name << " at " << t;
        }
    }
}

TEST(TimeZone, FixedOffsetNamesAndRefusedNames) {
    EXPECT_EQ(zone("GMT").secondsFromGMT(), 0);
    EXPECT_EQ(zone("GMT+08:00").secondsFromGMT(), 8 * 3600);
    EXPECT_EQ(zone("GMT+8").secondsFromGMT(), 8 * 3600);
    EXPECT_EQ(zone("GMT-0530").secondsFromGMT(), -(5 * 3600 + 1800));
    EXPECT_EQ(zone("GMT+0").name(), "GMT");
    for (const char* name : {"GMT+99", "Nowhere/City", "../../etc/passwd", "/etc/localtime", ""}) {
        EXPECT_FALSE(TimeZone::named(name)) << name;
    }
}

TEST(Calendar, ComponentsWeekdaysAndDayNumbers) {
    Calendar shanghai(zone("Asia/Shanghai"));
    auto c = shanghai.components(Date{0});
    EXPECT_EQ(c.year, 1970);
    EXPECT_EQ(c.hour, 8);
    EXPECT_EQ(c.weekday, 5);  // Thursday
    EXPECT_EQ(Calendar(TimeZone::gmt()).components(kMayDay).weekday, 1);
    // 23:30 UTC is already the next day in Shanghai.
    Date lateUtc{1462145400};  // 2016-05-01 23:30 UTC
    EXPECT_EQ(shanghai.ordinalityOfDayInEra(lateUtc) - Calendar(TimeZone::gmt()).ordinalityOfDayInEra(lateUtc), 1);
    EXPECT_EQ(Calendar(TimeZone::gmt()).ordinalityOfDayInEra(Date{-62135596800.0}), 1);  // 0001-01-01
    EXPECT_EQ(shanghai.startOfDay(lateUtc), Date{1462118400});
    EXPECT_FALSE(shanghai.date({2015, 2, 29}));
    EXPECT_TRUE(shanghai.date({2016, 2, 29}));
}

TEST(Date, NowFollowsTheVirtualClock) {
    Clock::useVirtual();
    Date before = Date::now();
    Clock::advanceVirtual(Clock::fromSeconds(86400));
    EXPECT_DOUBLE_EQ(Date::now().timeIntervalSince(before), 86400);
    Clock::useReal();
}
