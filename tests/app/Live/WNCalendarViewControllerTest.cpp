#include <gtest/gtest.h>

#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Live/WNCalendarCell.h"
#include "Classes/Live/WNCalendarHeader.h"
#include "Classes/Live/WNCalendarView.h"
#include "Classes/Live/WNCalendarViewController.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using foundation::Date;
using livetest::localDate;
using menutest::ScriptedHost;

// Hears the page close.
class CalendarPageListener : public WNCalendarViewControllerDelegate {
public:
    std::vector<std::optional<HallInfo>> closings;
    void calendarPageWillDismiss(WNCalendarViewController&, const std::optional<HallInfo>& item) override {
        closings.push_back(item);
    }
};

class WNCalendarViewControllerTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        host.answer({ScriptedHost::items(R"({"counts":[0,2,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})")});
        page->setMenuItem(livetest::menu(0, 1101));
        page->delegate = listener;
        page->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
        page->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    }
    void open() {
        root->presentViewController(page, false);
        foundation::RunLoop::main().advance(1);
        window->layoutIfNeeded();
    }
    // The start dates asked for, in order.
    std::vector<std::string> askedMonths() {
        std::vector<std::string> months;
        for (auto& request : host.requests()) {
            auto at = request.target.find("startDate=");
            months.push_back(at == std::string::npos ? "?" : request.target.substr(at + 10, 8));
        }
        return months;
    }

    ScriptedHost host;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Window::screenBounds());
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<WNCalendarViewController> page = std::make_shared<WNCalendarViewController>();
    std::shared_ptr<CalendarPageListener> listener = std::make_shared<CalendarPageListener>();
};

// Opening springs the panel open at its fixed size whatever the screen; two
// quick taps on the dark layer close the page once, telling the delegate of
// no choice.
TEST_F(WNCalendarViewControllerTest, BackgroundTapsCloseOnceWithoutAChoice) {
    livetest::OddScreenSize screen;
    window->setFrame(ui::Window::screenBounds());
    open();
    EXPECT_TRUE(page->isExpanded());
    EXPECT_FALSE(page->calendarView()->isHidden());
    EXPECT_EQ(page->backgroundView()->alpha(), 1);
    EXPECT_EQ(page->calendarView()->transform(), ui::AffineTransform::identity());
    ui::Rect panel = page->calendarView()->frame();
    EXPECT_EQ(panel.size, (ui::Size{652, 568}));
    EXPECT_DOUBLE_EQ(panel.origin.x + panel.size.width / 2, 640);
    EXPECT_DOUBLE_EQ(panel.origin.y + panel.size.height / 2, 400);

    ui::TouchSimulator finger(window);
    ASSERT_TRUE(finger.tap({20, 20}));
    EXPECT_FALSE(page->isExpanded());
    ASSERT_TRUE(finger.tap({1200, 780}));
    EXPECT_TRUE(listener->closings.empty()) << "told at the end of the closing animation";
    foundation::RunLoop::main().advance(1);
    ASSERT_EQ(listener->closings.size(), 1u);
    EXPECT_FALSE(listener->closings[0]);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Picking a day hands its date and its month's counts to the delegate; the
// current month is asked for once however often the calendar reloads, and
// another month once when the user's scrolling rests on it.
TEST_F(WNCalendarViewControllerTest, PickedDayCarriesItsMonthsCountsAndEachMonthIsAskedOnce) {
    livetest::moveNowTo(localDate(2100, 2, 3, 9, 0));
    open();
    auto calendar = page->calendarView();
    ASSERT_TRUE(livetest::runUntil([&] { return calendar->countsOfMonth(Date::now()) != nullptr; }));
    calendar->reloadData();
    calendar->reloadData();
    auto& grid = *calendar->calendarView();
    calendar->calendarViewDidEndScrolling(grid, localDate(2100, 4, 1));
    calendar->calendarViewDidEndScrolling(grid, localDate(2100, 4, 9));
    ASSERT_TRUE(livetest::runUntil([&] { return calendar->countsOfMonth(localDate(2100, 4, 1)) != nullptr; }));
    calendar->calendarViewDidEndScrolling(grid, localDate(2100, 4, 1));
    foundation::RunLoop::main().advance(0.5);
    EXPECT_EQ(askedMonths(), (std::vector<std::string>{"21000201", "21000401"}));
    EXPECT_EQ(calendar->headerView()->coutLabel()->text(), "共 1 场");

    // The shown cell of 2 February carries its count.
    int item = NSDatePXCalendar::pxc_weekday(localDate(2100, 2, 1));
    auto cell = std::dynamic_pointer_cast<WNCalendarCell>(
        grid.collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 3)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->timeLabel()->text(), "2");
    EXPECT_EQ(cell->countLabel()->text(), "2");

    grid.didSelectItemAtIndexPath(*grid.collectionView(), ui::IndexPath::forItem(item, 3));
    foundation::RunLoop::main().advance(1);
    ASSERT_EQ(listener->closings.size(), 1u);
    ASSERT_TRUE(listener->closings[0]);
    EXPECT_EQ(listener->closings[0]->date, localDate(2100, 2, 2, 0, 0));
    EXPECT_EQ(listener->closings[0]->matchItems.size(), 28u);
    EXPECT_EQ(listener->closings[0]->matchItems.at(1), 2);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// A push or reminder about to open a page closes the calendar at once, untold.
TEST_F(WNCalendarViewControllerTest, NotificationLaunchClosesThePageUntold) {
    open();
    foundation::NotificationCenter::defaultCenter().post(kAPPDidReceiveNotification, nullptr);
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(listener->closings.empty());
}

}  // namespace
