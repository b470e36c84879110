#include <gtest/gtest.h>

#include <sstream>

#include "Classes/Live/PXCalendarView.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewLayout.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using C = NSDatePXCalendar;
using foundation::Date;
using livetest::localDate;

std::string monthText(Date date) { return C::pxc_dateStringWithFormat(date, "yyyyMM"); }

// Plays data source and delegate: plain cells, and a record of every call.
class CalendarListener : public PXCalendarViewDataSource, public PXCalendarViewDelegate {
public:
    std::vector<std::string> monthChanges, endsOfScrolling, taps;
    std::optional<ui::Size> headerAnswer;

    std::shared_ptr<ui::CollectionViewCell> calendarViewCellForItemAtIndexPath(PXCalendarView& view,
                                                                               const ui::IndexPath& indexPath,
                                                                               Date) override {
        return view.dequeueReusableCellWithReuseIdentifier("day", indexPath);
    }
    std::shared_ptr<ui::CollectionViewReusableView> calendarViewSupplementaryElement(PXCalendarView&,
                                                                                     const std::string&,
                                                                                     const ui::IndexPath&) override {
        return std::make_shared<ui::CollectionViewReusableView>("header");
    }
    void calendarViewCurrentMonthDidChange(PXCalendarView&, Date month) override {
        monthChanges.push_back(monthText(month));
    }
    void calendarViewDidEndScrolling(PXCalendarView&, Date month) override {
        endsOfScrolling.push_back(monthText(month));
    }
    void calendarViewDidSeletedItemAtDate(PXCalendarView&, Date date) override {
        taps.push_back(C::pxc_dateStringWithFormat(date, "yyyyMMdd"));
    }
    std::optional<ui::Size> calendarViewReferenceSizeForHeaderInSection(PXCalendarView&, long) override {
        return headerAnswer;
    }
};

class PXCalendarViewTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        foundation::Clock::useVirtual();
        today = Date::now();
        calendar = std::make_shared<PXCalendarView>(ui::Rect{0, 0, 652, 568});
        calendar->collectionView()->registerClass<ui::CollectionViewCell>("day");
        calendar->calendarStyle = PXCalendarView::kMonthStyle;
        calendar->dataSource = listener;
        calendar->delegate = listener;
    }
    void TearDown() override {
        calendar.reset();
        apptest::resetAppState();
    }
    // One layout pass of the widget and its grid.
    void layOut() {
        calendar->updateConstraintsIfNeeded();
        calendar->setNeedsLayout();
        calendar->layoutIfNeeded();
        calendar->collectionView()->layoutIfNeeded();
    }
    double offset() { return calendar->collectionView()->contentOffset().y; }

    Date today;
    std::shared_ptr<CalendarListener> listener = std::make_shared<CalendarListener>();
    std::shared_ptr<PXCalendarView> calendar;
};

// Two windows of twelve month sections against Python's month calendar with
// Sunday first: leading and trailing days belong to the neighbouring months.
TEST_F(PXCalendarViewTest, MonthSectionsHoldTheWeekRowsOfPythonsCalendar) {
    std::ostringstream months, ours;
    for (int year : {2015, 2016}) {
        calendar->setStartDate(localDate(year, 1, 20));
        calendar->collectionView()->reloadData();
        ASSERT_EQ(calendar->collectionView()->numberOfSections(), 12);
        for (int section = 0; section < 12; ++section) {
            Date month = calendar->monthForSection(section);
            months << C::pxc_year(month) << ' ' << C::pxc_month(month) << '\n';
            int items = calendar->collectionView()->numberOfItemsInSection(section);
            ASSERT_EQ(items % 7, 0);
            for (int item = 0; item < items; ++item) {
                Date date = calendar->dateForIndexPath(ui::IndexPath::forItem(item, section));
                ours << (item == 0       ? ""
                         : item % 7 == 0 ? " "
                                         : ",")
                     << (C::pxc_isSameMonth(date, month) ? C::pxc_day(date) : 0);
            }
            ours << '\n';
        }
    }
    std::string expected;
    auto script = testsupport::sourceDir() / "tests/app/Live/month_rows_expected.py";
    ASSERT_EQ(testsupport::runCommand("printf '" + months.str() + "' | python3 '" + script.string() + "'", &expected),
              0);
    EXPECT_EQ(ours.str(), expected);

    // The day style is one run of 372 days from the Sunday of the first week.
    calendar->calendarStyle = PXCalendarView::kDayStyle;
    calendar->setStartDate(localDate(2016, 3, 9));
    calendar->collectionView()->reloadData();
    EXPECT_EQ(calendar->collectionView()->numberOfSections(), 1);
    EXPECT_EQ(calendar->collectionView()->numberOfItemsInSection(0), 372);
    EXPECT_EQ(calendar->dateForIndexPath(ui::IndexPath::forItem(0, 0)), localDate(2016, 2, 28, 0, 0));
    EXPECT_EQ(calendar->indexForDate(localDate(2016, 3, 9, 0, 0)), 10);
}

// A tap on a neighbouring month's day inside a month section says nothing;
// the day style reports every tap.
TEST_F(PXCalendarViewTest, TapsReportTheDaysOfTheSectionsMonth) {
    struct Case {
        unsigned style;
        int item;
        std::vector<std::string> taps;
    };
    // March 2016 starts on a Tuesday: items 0 and 1 are 28 and 29 February.
    const std::vector<Case> cases = {
        {PXCalendarView::kMonthStyle, 0, {}},
        {PXCalendarView::kMonthStyle, 2, {"20160301"}},
        {PXCalendarView::kMonthStyle, 32, {"20160331"}},
        {PXCalendarView::kMonthStyle, 33, {}},
        {PXCalendarView::kDayStyle, 0, {"20160228"}},
        {PXCalendarView::kDayStyle, 40, {"20160408"}},
    };
    for (const Case& c : cases) {
        listener->taps.clear();
        calendar->calendarStyle = c.style;
        calendar->setStartDate(localDate(2016, 3, 15));
        calendar->didSelectItemAtIndexPath(*calendar->collectionView(), ui::IndexPath::forItem(c.item, 0));
        EXPECT_EQ(listener->taps, c.taps) << "style " << c.style << " item " << c.item;
    }
}

// The month on screen changes by year and month: January of one year to
// January of the next is a change. Moving to the month already on screen
// neither scrolls nor reports.
TEST_F(PXCalendarViewTest, CurrentMonthComparesYearAndMonth) {
    calendar->setCurrentMonth(localDate(2015, 1, 10));
    calendar->setCurrentMonth(localDate(2016, 1, 20));
    calendar->setCurrentMonth(localDate(2016, 1, 31));
    EXPECT_EQ(listener->monthChanges, (std::vector<std::string>{"201501", "201601"}));
    EXPECT_EQ(calendar->currentMonth(), localDate(2016, 1, 1, 0, 0));

    layOut();
    listener->monthChanges.clear();
    double before = offset();
    Date start = calendar->startDate();
    calendar->switchToMonth(today);
    EXPECT_TRUE(listener->monthChanges.empty());
    EXPECT_EQ(offset(), before);
    EXPECT_EQ(calendar->startDate(), start);
}

// A layout pass brings the month on screen back to today's, three months
// into the window: the offset is the week rows of those months plus their
// three headers.
TEST_F(PXCalendarViewTest, LayoutPassScrollsBackToToday) {
    calendar->headerSize = {652, 40};
    calendar->switchToMonth(C::pxc_dateByAddingMonths(today, -7));
    ASSERT_FALSE(C::pxc_isSameMonth(calendar->currentMonth(), today));
    layOut();
    EXPECT_TRUE(C::pxc_isSameMonth(calendar->currentMonth(), today));
    Date start = C::pxc_firstDate(C::pxc_dateByAddingMonths(today, -3));
    EXPECT_EQ(calendar->startDate(), start);
    long rows = 0;
    for (int i = 0; i < 3; ++i) rows += C::pxc_weekCount(C::pxc_dateByAddingMonths(start, i));
    EXPECT_DOUBLE_EQ(offset(), rows * 652.0 / 7 + 3 * 40);
    EXPECT_EQ(calendar->weekIntervalFromDate(start, today), rows);
    EXPECT_EQ(calendar->weekIntervalFromDate(today, start), -rows);
}

// Scrolling near either end moves the window and shifts the offset by the
// week rows and headers of the months added or left behind.
TEST_F(PXCalendarViewTest, EndlessScrollingMovesTheWindow) {
    calendar->headerSize = {652, 40};
    layOut();
    const double w = 652.0 / 7, h = 40, frameHeight = 568;
    auto rowsOf = [](Date first, int months) {
        long rows = 0;
        for (int i = 0; i < months; ++i) rows += C::pxc_weekCount(C::pxc_dateByAddingMonths(first, i));
        return rows;
    };

    Date start = calendar->startDate();
    calendar->collectionView()->setContentOffset({0, -10});
    Date back = C::pxc_dateByAddingMonths(start, -5);
    EXPECT_EQ(calendar->startDate(), back) << "past the top: five months back";
    EXPECT_DOUBLE_EQ(offset(), -10 + rowsOf(back, 5) * w + 5 * h);

    calendar->collectionView()->setContentOffset({0, 8 * frameHeight});
    Date forward = C::pxc_dateByAddingMonths(back, 3);
    EXPECT_EQ(calendar->startDate(), forward);
    EXPECT_DOUBLE_EQ(offset(), 8 * frameHeight - rowsOf(back, 3) * w - 3 * h);

    calendar->collectionView()->setContentOffset({0, 2 * frameHeight});
    EXPECT_EQ(calendar->startDate(), back) << "near the top: three months back";
    EXPECT_FALSE(calendar->isVisualDeception());

    calendar->collectionView()->setContentOffset({0, 5 * frameHeight});
    EXPECT_EQ(calendar->startDate(), back) << "the middle of the window stays";
}

// Only the user's scrolling coming to rest is reported, with the month on screen.
TEST_F(PXCalendarViewTest, EndOfScrollingIsReportedForTheUsersScrolling) {
    layOut();
    auto& grid = *calendar->collectionView();
    calendar->scrollViewDidEndDragging(grid, true);
    EXPECT_TRUE(listener->endsOfScrolling.empty());
    calendar->scrollViewDidEndDragging(grid, false);
    calendar->scrollViewDidEndDecelerating(grid);
    calendar->scrollViewDidEndScrollingAnimation(grid);
    EXPECT_EQ(listener->endsOfScrolling, std::vector<std::string>(2, monthText(calendar->currentMonth())));
}

// Header size: the fixed size, else the delegate's answer, else zero.
TEST_F(PXCalendarViewTest, HeaderSizeFallsBackToTheDelegateThenZero) {
    auto& grid = *calendar->collectionView();
    auto& layout = *grid.collectionViewLayout();
    EXPECT_EQ(calendar->referenceSizeForHeaderInSection(grid, layout, 0), ui::Size{});
    listener->headerAnswer = ui::Size{600, 30};
    EXPECT_EQ(calendar->referenceSizeForHeaderInSection(grid, layout, 0), (ui::Size{600, 30}));
    calendar->headerSize = {652, 40};
    EXPECT_EQ(calendar->referenceSizeForHeaderInSection(grid, layout, 0), (ui::Size{652, 40}));
    EXPECT_EQ(calendar->sizeForItemAtIndexPath(grid, layout, {}), (ui::Size{84, 79}));
}

}  // namespace
