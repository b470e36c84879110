#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Classes/Live/HallInfo.h"
#include "Classes/Live/WNCalendarCell.h"
#include "Classes/Live/WNCalendarHeader.h"
#include "Classes/Live/WNCalendarSectionHeader.h"
#include "Classes/Live/WNCalendarView.h"
#include "Classes/Live/WNWeekView.h"
#include "NetworkService/API/WNHallMatchAPI.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"
#include "analytics/KJAnalyticsProvider.h"
#include "platform/net/HttpTask.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "tests/app/Live/MatchPageTestSupport.h"

namespace {

using foundation::Date;
using livetest::localDate;
using nlohmann::json;
using P = NSDatePXCalendar;

constexpr const char* kCountPath = "/sms/ipad/v1/day/episodes/count";

// Everything the calendar tells, in order: its delegate's calls and the
// analytics events.
struct CalendarViewLog : WNCalendarViewDelegate, KJAnalyticsProvider {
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

// The calendar of a competition in its panel, on Wednesday 3 February 2100
// (the month starts on a Monday and has 28 days).
class WNCalendarViewTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        livetest::moveNowTo(localDate(2100, 2, 3, 9, 0));
        calendar = WNCalendarView::create();
        KJAnalytics::registerProvider(log);
        calendar->delegate = log;
        calendar->setMenuItem(livetest::menu(0, 12));
        calendar->setFrame({0, 0, 652, 568});
        layOut();
    }
    void layOut() {
        calendar->layoutIfNeeded();
        grid().updateConstraintsIfNeeded();
        grid().layoutIfNeeded();
        grid().collectionView()->layoutIfNeeded();
    }
    PXCalendarView& grid() { return *calendar->calendarView(); }
    void answerCounts(const json& counts) {
        host.answer(kCountPath, {{"code", 200}, {"data", {{"counts", counts}}}, {"timestamp", 1}});
    }
    void waitForMonth(Date day) {
        ASSERT_TRUE(livetest::runUntil([&] { return calendar->countsOfMonth(day) != nullptr; }));
    }
    // The months asked for, as "yyyyMM", in order.
    std::vector<std::string> askedMonths() const {
        std::vector<std::string> months;
        for (const auto& target : host.targets(kCountPath)) {
            auto at = target.find("startDate=");
            months.push_back(at == std::string::npos ? "?" : target.substr(at + 10, 6));
        }
        return months;
    }
    // Where the grid shows the day inside the section of the month.
    ui::IndexPath indexPathOf(Date day, Date sectionMonth) {
        Date first = P::pxc_firstDate(sectionMonth);
        long item = grid().dayIntervalFromDate(first, P::pxc_Date(day)) + P::pxc_weekday(first) - 1;
        long section = grid().monthIntervalFromDate(grid().startDate(), first);
        return ui::IndexPath::forItem(static_cast<int>(item), static_cast<int>(section));
    }
    std::shared_ptr<WNCalendarCell> cellOf(Date day, Date sectionMonth) {
        return std::dynamic_pointer_cast<WNCalendarCell>(
            calendar->calendarViewCellForItemAtIndexPath(grid(), indexPathOf(day, sectionMonth), day));
    }
    std::string todayCountText() const { return calendar->headerView()->coutLabel()->text(); }

    livetest::MatchHost host;
    std::shared_ptr<CalendarViewLog> log = std::make_shared<CalendarViewLog>();
    std::shared_ptr<WNCalendarView> calendar;
    const Date february = localDate(2100, 2, 1, 0, 0);
    const Date april = localDate(2100, 4, 9);
};

// Each month is asked once while the view lives, however often the page
// reloads or the user scrolls back to it; the answer refreshes the shown
// days and today's count. The today button goes back to today's month and
// asks again for the month asked last.
TEST_F(WNCalendarViewTest, EachMonthIsAskedOnceAndTodayShowsItsCount) {
    json counts = json::array();
    for (int day = 1; day <= 31; ++day) counts.push_back(day);
    answerCounts(counts);
    EXPECT_EQ(todayCountText(), "共 0 场");
    EXPECT_EQ(calendar->headerView()->matchCount(), std::nullopt);
    calendar->reloadData();
    waitForMonth(february);
    EXPECT_EQ(todayCountText(), "共 3 场");
    auto shown = std::dynamic_pointer_cast<WNCalendarCell>(
        grid().collectionView()->cellForItemAtIndexPath(indexPathOf(localDate(2100, 2, 2), february)));
    ASSERT_TRUE(shown) << "the grid shows February";
    EXPECT_EQ(shown->countLabel()->text(), "2") << "the answer reloads the grid";

    calendar->calendarViewDidEndScrolling(grid(), april);
    // Resting again on the month on its way waits for that answer.
    auto aprilTask = calendar->matchAPI()->task;
    ASSERT_TRUE(aprilTask);
    calendar->calendarViewDidEndScrolling(grid(), localDate(2100, 4, 20));
    EXPECT_EQ(calendar->matchAPI()->task, aprilTask);
    waitForMonth(april);
    EXPECT_EQ(calendar->currentDate(), localDate(2100, 4, 20));
    EXPECT_EQ(todayCountText(), "共 3 场") << "another month's answer leaves today's count";
    // Known months send nothing: the request keeps its last task.
    auto lastTask = calendar->matchAPI()->task;
    calendar->calendarViewDidEndScrolling(grid(), february);
    calendar->reloadData();
    calendar->calendarViewDidEndScrolling(grid(), april);
    EXPECT_EQ(calendar->matchAPI()->task, lastTask);
    EXPECT_EQ(askedMonths(), (std::vector<std::string>{"210002", "210004"}));

    grid().switchToMonth(april);
    ASSERT_NE(P::pxc_month(grid().currentMonth()), 2);
    calendar->headerView()->todayButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(P::pxc_isSameMonth(grid().currentMonth(), february));
    ASSERT_TRUE(livetest::runUntil([&] { return askedMonths().size() == 3; }));
    EXPECT_EQ(askedMonths().back(), "210004");
    EXPECT_EQ(log->lines.back(), "app.calendar_today");
}

// A failed month stays unknown, its days without counts and inert, and is
// asked again the next time; a short answer leaves the days past its end
// without a count.
TEST_F(WNCalendarViewTest, FailedOrShortMonthsLeaveDaysWithoutCounts) {
    calendar->reloadData();
    ASSERT_TRUE(livetest::runUntil([&] {
        const auto& request = calendar->matchAPI();
        return askedMonths().size() == 1 && request->task && request->task->isFinished();
    }));
    EXPECT_TRUE(calendar->matchInfo().empty());
    EXPECT_EQ(calendar->matchCountWithDate(localDate(2100, 2, 3)), std::nullopt);
    EXPECT_EQ(todayCountText(), "共 0 场");
    auto failed = cellOf(localDate(2100, 2, 4), february);
    EXPECT_EQ(failed->countLabel()->text(), "");
    EXPECT_FALSE(failed->isUserInteractionEnabled());

    answerCounts(json::array({4, 0}));
    calendar->reloadData();
    waitForMonth(february);
    EXPECT_EQ(askedMonths(), (std::vector<std::string>{"210002", "210002"}));
    EXPECT_EQ(calendar->matchCountWithDate(localDate(2100, 2, 1)), 4);
    EXPECT_EQ(calendar->matchCountWithDate(localDate(2100, 2, 2)), 0);
    EXPECT_EQ(calendar->matchCountWithDate(localDate(2100, 2, 3)), std::nullopt);
    EXPECT_EQ(todayCountText(), "共 0 场");
}

// Choosing a day hands the day and its month's counts to the delegate, then
// reports "app.calendar_change"; a month not loaded gives no counts.
TEST_F(WNCalendarViewTest, ChosenDayCarriesItsMonthsCounts) {
    answerCounts(json::array({1, 2, 3}));
    calendar->reloadData();
    waitForMonth(february);
    Date second = localDate(2100, 2, 2, 0, 0);
    grid().didSelectItemAtIndexPath(*grid().collectionView(), indexPathOf(second, february));
    ASSERT_EQ(log->items.size(), 1u);
    EXPECT_EQ(log->items[0].date, second);
    EXPECT_EQ(log->items[0].matchItems, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(log->lines, (std::vector<std::string>{"chosen 21000202", "app.calendar_change"}));

    calendar->calendarViewDidSeletedItemAtDate(grid(), april);
    ASSERT_EQ(log->items.size(), 2u);
    EXPECT_TRUE(log->items.back().matchItems.empty());

    // Without a delegate nothing is chosen and nothing reported.
    calendar->delegate.reset();
    calendar->calendarViewDidSeletedItemAtDate(grid(), second);
    EXPECT_EQ(log->lines, (std::vector<std::string>{"chosen 21000202", "app.calendar_change", "chosen 21000409",
                                                    "app.calendar_change"}));
}

// Day cells: today ringed and blue even without matches (but inert then),
// days with matches light blue, others grey and inert, days of a
// neighbouring month empty.
TEST_F(WNCalendarViewTest, DayCellsByCountAndDay) {
    json counts = json::array();
    for (int day = 1; day <= 28; ++day) counts.push_back(day == 10 ? 7 : 0);
    answerCounts(counts);
    calendar->reloadData();
    waitForMonth(february);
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
    const ui::Color blue = ui::Color::rgb(58, 172, 234), grey = ui::Color::rgb(235, 237, 238);
    const Date today = localDate(2100, 2, 3);
    const std::vector<Case> cases = {
        {"today without matches", today, february, false, blue, "calender_live_icon_now", 1, false, "0"},
        {"a day with matches", localDate(2100, 2, 10), february, false, ui::Color::rgb(176, 222, 247),
         "data_live_icon_normal-1", 0, true, "7"},
        {"a day without matches", localDate(2100, 2, 11), february, false, grey, "data_live_icon_normal", 0, false,
         "0"},
        {"today trailing January", today, localDate(2100, 1, 1), true, grey, "data_live_icon_normal", 0, false, "0"},
        {"a day of a month not asked", april, april, false, grey, "data_live_icon_normal", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = cellOf(c.day, c.section);
        ASSERT_TRUE(cell);
        cell->setFrame({0, 0, 84, 79});
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->needHidden(), c.hidden);
        for (const auto& part : std::vector<std::shared_ptr<ui::View>>{cell->timeLabel(), cell->countLabel(),
                                                                       cell->iconView(), cell->countView()})
            EXPECT_EQ(part->isHidden(), c.hidden);
        EXPECT_EQ(cell->timeLabel()->textColor(), c.colour);
        EXPECT_EQ(cell->countLabel()->textColor(), c.colour);
        EXPECT_EQ(cell->iconView()->image()->name(), c.icon);
        EXPECT_EQ(cell->contentView()->layer().borderWidth(), c.border);
        if (c.border > 0) {
            EXPECT_EQ(cell->layer().cornerRadius(), 42);
        }
        EXPECT_EQ(cell->isUserInteractionEnabled(), c.touchable);
        EXPECT_EQ(cell->countLabel()->text(), c.count);
        EXPECT_EQ(cell->timeLabel()->text(), std::to_string(P::pxc_day(c.day)));
    }
}

// The top bar, the weekday row and the month titles: today's date and
// weekday, today's weekday marked, titles in the column of the month's
// first weekday.
TEST_F(WNCalendarViewTest, HeaderWeekdaysAndMonthTitlesShareTheColumns) {
    EXPECT_EQ(calendar->headerView()->frame(), (ui::Rect{0, 0, 652, 66}));
    EXPECT_EQ(calendar->weekView()->frame(), (ui::Rect{0, 66, 652, 37}));
    EXPECT_EQ(grid().frame(), (ui::Rect{0, 103, 652, 465}));
    EXPECT_EQ(calendar->headerView()->dateLabel()->text(), "2100年02月03日 周三");
    EXPECT_EQ(grid().headerSize, (ui::Size{ui::Screen::main().bounds().width(), 35}));

    struct Case {
        int year, month;
        const char* title;
        double x;  // in a 1024-wide header
    };
    const double column = 84 + (1024.0 - 26 - 588) / 6;
    const std::vector<Case> cases = {
        {2016, 5, "五月", 13},                // 1 May 2016 was a Sunday
        {2016, 10, "十月", 13 + 6 * column},  // 1 October 2016 was a Saturday
        {2016, 12, "十二月", 13 + 4 * column},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto header = ui::make<WNCalendarSectionHeader>(WNCalendarView::kHeaderIdentifier);
        header->setFrame({0, 0, 1024, 35});
        header->setMonthDate(localDate(c.year, c.month, 1));
        header->layoutIfNeeded();
        EXPECT_EQ(header->titleLabel()->text(), c.title);
        EXPECT_NEAR(header->titleLabel()->frame().origin.x, c.x, 1e-9);
        EXPECT_EQ(header->titleLabel()->frame().size.width, 84);
    }
    // The grid gets the titles from the calendar, and nothing for footers.
    auto title = std::dynamic_pointer_cast<WNCalendarSectionHeader>(calendar->calendarViewSupplementaryElement(
        grid(), ui::kCollectionElementKindSectionHeader, indexPathOf(february, february)));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->titleLabel()->text(), "二月");
    EXPECT_EQ(calendar->calendarViewSupplementaryElement(grid(), ui::kCollectionElementKindSectionFooter,
                                                         indexPathOf(february, february)),
              nullptr);

    auto week = ui::make<WNWeekView>();
    week->setFrame({0, 0, 1024, 37});
    week->layoutIfNeeded();
    ASSERT_EQ(week->weekLabels().size(), 7u);
    EXPECT_EQ(week->weekLabels()[0]->text(), "周日");
    EXPECT_NEAR(week->weekLabels()[6]->frame().origin.x, 927, 1e-9);
    EXPECT_EQ(week->selectedLabel(), week->weekLabels()[3].get()) << "Wednesday";
    EXPECT_EQ(week->weekLabels()[3]->backgroundColor(), ui::Color::rgb(58, 172, 234));
    EXPECT_EQ(week->weekLabels()[4]->backgroundColor(), ui::Color::rgb(176, 222, 247));
}

}  // namespace
