#include <gtest/gtest.h>

#include <set>

#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Live/HallInfo.h"
#include "Classes/Live/WNCalendarViewController.h"
#include "Classes/Live/WNLiveHallController.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/Live/WNMatchViewController.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/MenuItem.h"
#include "analytics/KJAnalytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/app/EventRecorder.h"
#include "tests/app/Live/MatchPageTestSupport.h"

namespace {

using livetest::endedEpisode;

// Hears the full-screen hand-off.
class FullScreenListener : public WNMatchViewControllerDelegate {
public:
    std::vector<bool> modes;
    void liveMatchViewControllerDidSelectFullScreenMode(bool fullScreen) override { modes.push_back(fullScreen); }
};

class WNMatchViewControllerTest : public livetest::MatchPageTest {
protected:
    void SetUp() override {
        MatchPageTest::SetUp();
        tab->delegate = listener;
        tab->setMenuItem(livetest::menu(0, 1101));
        window->setRootViewController(tab);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    WNMatchDetailViewController& detail() { return *tab->detailViewController(); }
    void choose(const std::shared_ptr<Match>& match, bool manual) {
        tab->hallViewController(*tab->hallController(), match, manual);
    }

    std::shared_ptr<WNMatchViewController> tab = std::make_shared<WNMatchViewController>();
    std::shared_ptr<FullScreenListener> listener = std::make_shared<FullScreenListener>();
};

// Three taps within 0.2 s: the page slides over the hall at once and only the
// third match reaches the match page, 0.2 s after its tap.
TEST_F(WNMatchViewControllerTest, QuickChoicesLoadOnlyTheLast) {
    std::vector<std::shared_ptr<Match>> matches;
    for (int64_t id : {9901, 9902, 9903}) matches.push_back(livetest::importMatch(endedEpisode(id, "v", "")));
    auto& loop = foundation::RunLoop::main();
    std::vector<int64_t> shown;
    auto look = [&] {
        if (detail().match() && (shown.empty() || shown.back() != detail().match()->programId()))
            shown.push_back(detail().match()->programId());
    };
    for (auto& match : matches) {
        choose(match, true);
        EXPECT_EQ(tab->layoutStyle(), WNMatchLayoutStyleTranslation);
        for (int i = 0; i < 3; ++i) {
            loop.advance(0.03);
            look();
        }
    }
    for (int i = 0; i < 10; ++i) {
        loop.advance(0.03);
        look();
    }
    EXPECT_EQ(shown, std::vector<int64_t>{9903});
    EXPECT_FALSE(detail().view()->isHidden());
    window->layoutIfNeeded();
    EXPECT_NEAR(detail().view()->frame().minX(), 0, 0.01) << "the match page covers the hall";

    // The same match again changes nothing; no match after a match still reaches the page.
    choose(matches[2], false);
    loop.advance(0.3);
    EXPECT_EQ(detail().match(), matches[2]);
    choose(nullptr, false);
    loop.advance(0.3);
    EXPECT_FALSE(detail().match());
}

// A first automatic choice of no match (an empty day) still reaches the page;
// an automatic choice keeps the normal layout beside the hall.
TEST_F(WNMatchViewControllerTest, AutomaticChoiceOfNoMatchReachesThePage) {
    auto match = livetest::importMatch(endedEpisode(9911, "v", ""));
    detail().setMatch(match);
    choose(nullptr, false);
    foundation::RunLoop::main().advance(0.3);
    EXPECT_FALSE(detail().match());
    EXPECT_EQ(tab->layoutStyle(), WNMatchLayoutStyleNormal);
    window->layoutIfNeeded();
    double hall = ui::Screen::main().size().width * 359 / 1024;
    EXPECT_NEAR(detail().view()->frame().minX(), hall, 0.01);
    EXPECT_NEAR(tab->hallController()->view()->frame().width(), hall, 0.01);
}

// Full screen saves the style before it and returns to it, telling the live
// tab both ways; tab taps are ignored while the switch animates.
TEST_F(WNMatchViewControllerTest, FullScreenReturnsToTranslation) {
    choose(livetest::importMatch(endedEpisode(9921, "v", "")), true);
    ASSERT_EQ(tab->layoutStyle(), WNMatchLayoutStyleTranslation);
    tab->liveDetailDidSwitchPlayerMode(detail(), true);
    EXPECT_EQ(tab->layoutStyle(), WNMatchLayoutStyleFullScreen);
    tab->liveDetailDidSwitchPlayerMode(detail(), true);
    EXPECT_EQ(listener->modes, std::vector<bool>{true}) << "the same mode again does nothing";
    foundation::RunLoop::main().advance(0.5);
    tab->liveDetailDidSwitchPlayerMode(detail(), false);
    EXPECT_EQ(tab->layoutStyle(), WNMatchLayoutStyleTranslation);
    EXPECT_EQ(tab->originalStyle(), WNMatchLayoutStyleNormal);
    EXPECT_EQ(listener->modes, (std::vector<bool>{true, false}));
    detail().switchTranslationMode(false);
    EXPECT_EQ(tab->layoutStyle(), WNMatchLayoutStyleNormal);
}

// The calendar button opens the calendar over everything; closing it without
// a day leaves the hall as it was, a picked day moves the hall to that day.
TEST_F(WNMatchViewControllerTest, CalendarOpensAndHandsThePickedDayToTheHall) {
    auto events = apptest::EventRecorder::install();
    int keyboardHides = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kKeyboardNeedHideNotification, nullptr, [&](const foundation::Notification&) { ++keyboardHides; });
    tab->hallController()->calendarButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    auto calendar = std::dynamic_pointer_cast<WNCalendarViewController>(tab->presentedViewController());
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->modalPresentationStyle(), ui::ModalPresentationStyle::OverFullScreen);
    EXPECT_EQ(calendar->menuItem(), tab->menuItem());
    EXPECT_EQ(keyboardHides, 1);
    EXPECT_EQ(events->matching("app.calendar"), std::vector<std::string>{"app.calendar"});

    auto before = tab->hallController()->hallInfo();
    tab->calendarPageWillDismiss(*calendar, std::nullopt);
    auto after = tab->hallController()->hallInfo();
    ASSERT_EQ(after.has_value(), before.has_value());
    if (after) EXPECT_EQ(after->date, before->date);
    HallInfo picked(livetest::localDate(2016, 3, 9), std::vector<int64_t>(31, 0));
    picked.matchItems[8] = 2;
    tab->calendarPageWillDismiss(*calendar, picked);
    ASSERT_TRUE(tab->hallController()->hallInfo());
    EXPECT_EQ(tab->hallController()->hallInfo()->date, picked.date);
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// A recycled page shows no match and its match page starts again from 0.
TEST_F(WNMatchViewControllerTest, RecycledPageStartsEmpty) {
    choose(livetest::importMatch(endedEpisode(9931, "v", "")), false);
    foundation::RunLoop::main().advance(0.3);
    tab->hallController()->setCanRefresh(false);
    tab->magicPrepareForReuse();
    EXPECT_FALSE(tab->match());
    EXPECT_TRUE(detail().view()->isHidden());
    EXPECT_EQ(detail().currentPlaybackTime(), 0);
    EXPECT_TRUE(tab->hallController()->canRefresh());
    EXPECT_FALSE(tab->hallController()->menuItem());
}

}  // namespace
