#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "Classes/Base/WNNaviButton.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshCollectionView.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Live/HallInfo.h"
#include "Classes/Live/WNCalendarViewController.h"
#include "Classes/Live/WNLiveHallController.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/Live/WNMatchViewController.h"
#include "Classes/News/WNNewsDetailViewController.h"
#include "Classes/News/WNNewsRelatedCell.h"
#include "Classes/News/WNRelatedNewsController.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/MenuItem.h"
#include "analytics/KJAnalytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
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
    if (after) {
        EXPECT_EQ(after->date, before->date);
    }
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

// A card of the match page's 新闻 tab, tapped where the view tree shows it,
// pushes its news page ("直播" on the back button) over the live tab; the
// hall keeps its day and the match page its translation mode, and going
// back shows the same match.
TEST_F(WNMatchViewControllerTest, NewsCardOpensItsPageAndComesBackToTheMatch) {
    auto navigation = std::make_shared<ui::NavigationController>(tab);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    nlohmann::json entries = nlohmann::json::array();
    for (int64_t id : {9501, 9502})
        entries.push_back({{"id", id},
                           {"name", "赛前第" + std::to_string(id) + "篇"},
                           {"newsType", 0},
                           {"createTime", "20260101120000"}});
    host.answer("/sms/ipad/v1/news", {{"code", 200}, {"data", {{"entries", entries}}}});
    auto match = livetest::importMatch(endedEpisode(9941, "v", ""));
    choose(match, true);
    auto& loop = foundation::RunLoop::main();
    loop.advance(0.3);
    ASSERT_EQ(detail().match(), match);
    auto magic = detail().magicController()->magicView();
    auto titles = magic->catNames();
    auto newsTab = std::find(titles.begin(), titles.end(), "新闻");
    ASSERT_NE(newsTab, titles.end());
    magic->switchToPage(static_cast<size_t>(newsTab - titles.begin()), false);
    auto news = detail().newsVC();
    ASSERT_TRUE(livetest::runUntil([&] { return news->newsArray().size() == 2; }));
    window->layoutIfNeeded();
    std::shared_ptr<WNNewsRelatedCell> card;
    std::function<void(const std::shared_ptr<ui::View>&)> find = [&](const std::shared_ptr<ui::View>& view) {
        if (auto cell = std::dynamic_pointer_cast<WNNewsRelatedCell>(view); cell && !card) card = cell;
        for (auto& subview : view->subviews()) find(subview);
    };
    find(window);
    ASSERT_TRUE(card) << "the tab shows its cards";
    // The grid that shows the card takes the tap.
    auto grid = news->collectionView();
    auto path = grid->indexPathForCell(card.get());
    ASSERT_TRUE(path);
    grid->tapItemAtIndexPath(*path);

    auto opened = std::dynamic_pointer_cast<WNNewsDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(opened) << "the news page is pushed";
    EXPECT_EQ(opened->title(), "直播");
    ASSERT_TRUE(opened->news());
    EXPECT_EQ(opened->news(), card->news());
    EXPECT_TRUE(detail().isPushed);
    EXPECT_FALSE(tab->hallController()->canRefresh()) << "the hall keeps its day for the return";
    loop.advance(1.0);
    ASSERT_TRUE(opened->backButton.lock());
    EXPECT_EQ(opened->backButton.lock()->titleForState(ui::ControlState::Normal), "直播") << "back to the match";
    EXPECT_FALSE(detail().isAppeared());
    EXPECT_TRUE(detail().isTranslated()) << "covered by the news page, the match page stays translated";

    navigation->popViewController(true);
    loop.advance(1.0);
    EXPECT_EQ(navigation->topViewController(), tab);
    EXPECT_TRUE(detail().isAppeared());
    EXPECT_FALSE(detail().isPushed);
    EXPECT_TRUE(detail().isTranslated());
    EXPECT_EQ(tab->layoutStyle(), WNMatchLayoutStyleTranslation);
    EXPECT_EQ(detail().match(), match);
}

}  // namespace
