// The match page pushed onto a navigation stack, as a push notification or
// a walk through the application opens it: the tab page on show (a football
// match's details tab, or the tab chosen while the page slides in) appears
// with the page, animated or not.
#include <gtest/gtest.h>

#include "Classes/Data/WNSquadsFootballViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Live/WNLiveActionViewController.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/app/Live/MatchPageTestSupport.h"

namespace {

using livetest::runUntil;

class MatchPagePushTest : public livetest::MatchPageTest {
protected:
    // A football match served by the host, stored, and its page.
    std::shared_ptr<Match> serveFootball() {
        auto football = livetest::endedEpisode(9301, "v1", "");
        football["gameFName"] = "足球";
        host.serveEpisode(football);
        return livetest::importMatch(football);
    }
    std::shared_ptr<ui::NavigationController> showNavigation() {
        auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        return navigation;
    }
    // The stand-alone page, loading its match by id.
    void makePageById() {
        page = std::make_shared<WNMatchDetailViewController>();
        page->matchId = "9301";
        page->isSeparatePage = true;
    }
    static void endSlide() {
        // The tests' clock is virtual: a slide ends only when it is moved on.
        foundation::RunLoop::main().advance(ui::ViewController::kTransitionDuration + 0.01);
    }
};

TEST_F(MatchPagePushTest, SelectedTabAppearsWithThePageAnimatedOrNot) {
    auto match = serveFootball();
    for (bool animated : {false, true}) {
        for (bool byId : {false, true}) {
            SCOPED_TRACE(std::string(animated ? "animated" : "immediate") + (byId ? ", by id" : ", with its match"));
            auto navigation = showNavigation();
            if (byId) {
                makePageById();
            } else {
                page = std::make_shared<WNMatchDetailViewController>();
                page->setMatch(match);
            }
            navigation->pushViewController(page, animated);
            // The match's answer lands while the page slides in.
            ASSERT_TRUE(runUntil([&] { return page->match() && detailAnswered(); }));
            EXPECT_EQ(navigation->isInTransition(), animated);
            endSlide();
            ASSERT_FALSE(navigation->isInTransition());
            window->layoutIfNeeded();
            auto tab = page->magicController()->viewControllerWithIndex(0);
            ASSERT_TRUE(tab);
            EXPECT_EQ(page->magicController()->currentViewController(), tab) << "the details tab";
            EXPECT_EQ(page->appearanceState(), ui::AppearanceState::Appeared);
            EXPECT_EQ(page->magicController()->appearanceState(), ui::AppearanceState::Appeared);
            EXPECT_EQ(tab->appearanceState(), ui::AppearanceState::Appeared);
        }
    }
}

TEST_F(MatchPagePushTest, TabChosenWhileThePageSlidesInAppearsAndAsksOnce) {
    serveFootball();
    auto navigation = showNavigation();
    makePageById();
    navigation->pushViewController(page, true);
    ASSERT_TRUE(runUntil([&] { return page->match() && detailAnswered(); }));
    ASSERT_TRUE(navigation->isInTransition());
    page->magicController()->switchToPage(1, false);
    auto lineUp = page->footballVC();
    ASSERT_EQ(page->magicController()->currentViewController(), lineUp) << "the 阵容 tab";
    EXPECT_EQ(lineUp->appearanceState(), ui::AppearanceState::Appeared);
    endSlide();
    EXPECT_EQ(lineUp->appearanceState(), ui::AppearanceState::Appeared);
    EXPECT_EQ(page->actionVC()->appearanceState(), ui::AppearanceState::Disappeared);
    ASSERT_TRUE(runUntil([&] { return !lineUp->leftView()->isHidden(); })) << "its answer came";
    std::vector<std::string> asked;
    for (const auto& target : host.targets("/sms/ipad/v1/matches/"))
        if (target.find("/squads") != std::string::npos) asked.push_back(target);
    EXPECT_EQ(asked.size(), 1u) << "the line-ups are asked for once";
}

}  // namespace
