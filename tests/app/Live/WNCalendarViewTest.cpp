#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Classes/Live/HallInfo.h"
#include "Classes/Live/NSDatePXCalendar.h"
#include "Classes/Live/WNCalendarCell.h"
#include "Classes/Live/WNCalendarHeader.h"
#include "Classes/Live/WNCalendarSectionHeader.h"
#include "Classes/Live/WNCalendarView.h"
#include "Classes/Live/WNWeekView.h"
#include "NetworkService/API/WNHallMatchAPI.h"
#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"
#include "analytics/KJAnalyticsProvider.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "tests/app/Live/MatchPageTestSupport.h"

namespace {

using foundation::Date;
using nlohmann::json;
using P = NSDatePXCalendar;

constexpr const char* kCountPath = "/sms/ipad/v1/day/episodes/count";

// Everything the calendar tells, in order: its delegate's calls and the
// analytics events.
struct CalendarLog : WNCalendarViewDelegate, KJAnalyticsProvider {
    std::vector<std::string> lines;
    std::vector<HallInfo> items;
    void calendarViewDidSeletItem(WNCalendarView&, const HallInfo& item) override {
        lines.push_back("chosen " + P::pxc_dateStringWithFormat(item.date, "yyyyMMdd"));
        items.push_back(item);
    }
    void startupWithConfiguration(const std::shared_ptr<KJAnalyticsConfiguration>&) override {}
    void submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) override { lines.push_back(event->identifier); }
    void didEnterPage(const std::string&) override {}
    void didLeavePage(const std::string&) override {}
};

class WNCalendarViewTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        KJAnalytics::registerProvider(log);
        calendar->delegate = log;
        calendar->setMenuItem(livetest::menu(0, 12));
        calendar->setCalendarView(
            ui::make<ui::View>(), [this] { ++gridReloads; }, [this] { ++switchesToToday; });
    }
    // Every month has these counts, day 1 first.
    void answerCounts(const json& counts) {
        host.answer(kCountPath, {{"code", 200}, {"data", {{"counts", counts}}}, {"timestamp", 1}});
    }
    void waitForMonth(Date day) {
        std::string key = P::pxc_dateStringWithFormat(day, "yyyyMM");
        ASSERT_TRUE(livetest::runUntil([&] { return calendar->matchInfo().count(key) == 1; }));
    }
    std::vector<std::string> askedMonths() {
        std::vector<std::string> months;
        for (const auto& target : host.targets(kCountPath)) {
            auto at = target.find("startDate=");
            months.push_back(target.substr(at + 10, 6));
        }
        return months;
    }
    static std::string key(Date day) { return P::pxc_dateStringWithFormat(day, "yyyyMM"); }

    livetest::MatchHost host;
    std::shared_ptr<CalendarLog> log = std::make_shared<CalendarLog>();
    std::shared_ptr<WNCalendarView> calendar = std::make_shared<WNCalendarView>();
    int gridReloads = 0;
    int switchesToToday = 0;
};

// Each month is asked once while the view lives; the header shows today's
// count once the current month has answered.
TEST_F(WNCalendarViewTest, EachMonthIsAskedOnce) {
    json counts = json::array();
    for (int day = 1; day <= 31; ++day) counts.push_back(day % 3);
    answerCounts(counts);
    Date today = Date::now();
    Date next = P::pxc_dateByAddingMonths(P::pxc_firstDate(today), 1);
    EXPECT_EQ(calendar->headerView()->coutLabel()->text(), "共 0 场");
    calendar->reloadData();
    waitForMonth(today);
    EXPECT_EQ(calendar->headerView()->coutLabel()->text(), "共 " + std::to_string(P::pxc_day(today) % 3) + " 场");
    EXPECT_EQ(calendar->matchCountWithDate(today), P::pxc_day(today) % 3);
    calendar->calendarViewDidEndScrolling(next);
    waitForMonth(next);
    EXPECT_EQ(calendar->currentDate().secondsSince1970, next.secondsSince1970);
    // Known months send nothing: the request keeps its last task.
    auto lastTask = calendar->matchAPI()->task;
    calendar->calendarViewDidEndScrolling(today);
    calendar->reloadData();
    calendar->calendarViewDidEndScrolling(next);
    EXPECT_EQ(calendar->matchAPI()->task, lastTask);
    EXPECT_EQ(askedMonths(), (std::vector<std::string>{key(today), key(next)}));
    EXPECT_GE(gridReloads, 3);

    // The today button moves the grid and asks again for the month asked last.
    calendar->headerView()->todayButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(switchesToToday, 1);
    ASSERT_TRUE(livetest::runUntil([&] { return askedMonths().size() == 3; }));
    EXPECT_EQ(askedMonths().back(), key(next));
    EXPECT_EQ(log->lines.back(), "app.calendar_today");
}

// A failed month stays unknown and is asked again the next time; a short
// answer leaves the days past its end without a count.
TEST_F(WNCalendarViewTest, FailedOrShortMonthsLeaveDaysWithoutCounts) {
    Date today = Date::now();
    calendar->reloadData();
    ASSERT_TRUE(livetest::runUntil([&] {
        return askedMonths().size() == 1 && calendar->matchAPI()->task && calendar->matchAPI()->task->isFinished();
    }));
    EXPECT_TRUE(calendar->matchInfo().empty());
    EXPECT_EQ(calendar->matchCountWithDate(today), std::nullopt);
    answerCounts(json::array({4, 0}));
    calendar->reloadData();
    waitForMonth(today);
    EXPECT_EQ(askedMonths().size(), 2u);
    Date second = P::pxc_dateByAddingDays(P::pxc_firstDate(today), 1);
    Date third = P::pxc_dateByAddingDays(P::pxc_firstDate(today), 2);
    EXPECT_EQ(calendar->matchCountWithDate(P::pxc_firstDate(today)), 4);
    EXPECT_EQ(calendar->matchCountWithDate(second), 0);
    EXPECT_EQ(calendar->matchCountWithDate(third), std::nullopt);
}

// Choosing a day hands the day and its month's counts to the delegate,
// then reports "app.calendar_change".
TEST_F(WNCalendarViewTest, ChosenDayCarriesItsMonthsCounts) {
    answerCounts(json::array({1, 2, 3}));
    Date today = Date::now();
    calendar->reloadData();
    waitForMonth(today);
    Date day = P::pxc_dateByAddingDays(P::pxc_firstDate(today), 1);
    calendar->calendarViewDidSeletedItemAtDate(day);
    ASSERT_EQ(log->items.size(), 1u);
    EXPECT_EQ(log->items[0].matchItems, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(log->lines, (std::vector<std::string>{"chosen " + P::pxc_dateStringWithFormat(day, "yyyyMMdd"),
                                                    "app.calendar_change"}));
    // A month not loaded gives no counts.
    calendar->calendarViewDidSeletedItemAtDate(P::pxc_dateByAddingMonths(today, 5));
    EXPECT_TRUE(log->items.back().matchItems.empty());
}

// Day cells: today ringed and blue even without matches (but inert then),
// days with matches light blue, others grey and inert, neighbours empty.
TEST_F(WNCalendarViewTest, DayCellsByCountAndDay) {
    Date today = P::pxc_Date(Date::now());
    Date month = P::pxc_firstDate(today);
    Date otherDay = P::pxc_day(today) == 1 ? P::pxc_dateByAddingDays(today, 1) : month;
    json counts = json::array();
    for (int day = 1; day <= P::pxc_totaldays(today); ++day) counts.push_back(0);
    counts[P::pxc_day(otherDay) - 1] = 7;
    answerCounts(counts);
    calendar->reloadData();
    waitForMonth(today);
    struct Case {
        const char* name;
        Date day;
        Date section;
        bool hidden;
        ui::Color colour;
        const char* icon;
        double border;
        bool touchable;
        const char* count;
    };
    ui::Color blue = ui::Color::rgb(58, 172, 234);
    const std::vector<Case> cases = {
        {"today without matches", today, month, false, blue, "calender_live_icon_now", 1, false, "0"},
        {"a day with matches", otherDay, month, false, ui::Color::rgb(176, 222, 247), "data_live_icon_normal-1", 0,
         true, "7"},
        {"today shown in the month before", today, P::pxc_dateByAddingMonths(month, -1), true,
         ui::Color::rgb(235, 237, 238), "data_live_icon_normal", 0, false, "0"},
        {"a day of an unknown month", P::pxc_dateByAddingMonths(otherDay, 2), P::pxc_dateByAddingMonths(month, 2),
         false, ui::Color::rgb(235, 237, 238), "data_live_icon_normal", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = ui::make<WNCalendarCell>(WNCalendarView::kCellIdentifier);
        cell->setFrame({0, 0, 84, 79});
        calendar->calendarViewConfigureCell(*cell, c.day, c.section);
        EXPECT_EQ(cell->needHidden(), c.hidden);
        EXPECT_EQ(cell->timeLabel()->isHidden(), c.hidden);
        EXPECT_EQ(cell->countView()->isHidden(), c.hidden);
        EXPECT_EQ(cell->timeLabel()->textColor(), c.colour);
        EXPECT_EQ(cell->countLabel()->textColor(), c.colour);
        EXPECT_EQ(cell->iconView()->image()->name(), c.icon);
        EXPECT_EQ(cell->contentView()->layer().borderWidth, c.border);
        EXPECT_EQ(cell->isUserInteractionEnabled(), c.touchable);
        EXPECT_EQ(cell->countLabel()->text(), c.count);
        EXPECT_EQ(cell->timeLabel()->text(), std::to_string(P::pxc_day(c.day)));
    }
}

// Month titles start in the column of the month's first weekday.
TEST_F(WNCalendarViewTest, MonthTitlesAndWeekdaysShareTheColumns) {
    struct Case {
        int year, month;
        const char* title;
        double x;  // in a 1024-wide header
    };
    double column = 84 + (1024.0 - 26 - 588) / 6;
    const std::vector<Case> cases = {
        {2016, 5, "五月", 13},                // 1 May 2016 was a Sunday
        {2016, 10, "十月", 13 + 6 * column},  // 1 October 2016 was a Saturday
        {2016, 12, "十二月", 13 + 4 * column},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto header = ui::make<WNCalendarSectionHeader>(WNCalendarView::kHeaderIdentifier);
        header->setFrame({0, 0, 1024, 35});
        calendar->calendarViewConfigureSectionHeader(*header, livetest::localDate(c.year, c.month, 1));
        header->layoutIfNeeded();
        EXPECT_EQ(header->titleLabel()->text(), c.title);
        EXPECT_NEAR(header->titleLabel()->frame().origin.x, c.x, 1e-9);
        EXPECT_EQ(header->titleLabel()->frame().size.width, 84);
    }
    EXPECT_NEAR(WNWeekView::columnX(6, 1024), 927, 1e-9);
    auto week = ui::make<WNWeekView>();
    week->setFrame({0, 0, 1024, 37});
    week->layoutIfNeeded();
    ASSERT_EQ(week->weekLabels().size(), 7u);
    EXPECT_EQ(week->weekLabels()[0]->text(), "周日");
    EXPECT_NEAR(week->weekLabels()[6]->frame().origin.x, 927, 1e-9);
    int todayColumn = P::pxc_weekday(Date::now()) - 1;
    EXPECT_EQ(week->selectedLabel(), week->weekLabels()[todayColumn].get());
    EXPECT_EQ(week->weekLabels()[todayColumn]->backgroundColor(), ui::Color::rgb(58, 172, 234));
    EXPECT_EQ(week->weekLabels()[(todayColumn + 1) % 7]->backgroundColor(), ui::Color::rgb(176, 222, 247));
    EXPECT_EQ(calendar->calendarViewReferenceSizeForHeader().height, 35);
}

}  // namespace
