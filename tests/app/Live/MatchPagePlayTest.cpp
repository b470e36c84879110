// The match page's video on its whole road: the demo service's detail, the
// stream information, the engine's local server and the AV player, on the
// virtual clock.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/News/WNNewsDetailViewController.h"
#include "NetworkService/Model/Match.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/app/Live/MatchPageTestSupport.h"
#include "tests/app/News/NewsTestSupport.h"
#include "tests/app/PlayRoadTestSupport.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using foundation::RunLoop;
using livetest::runUntil;

class MatchPagePlayTest : public livetest::MatchPageTest {
protected:
    void SetUp() override {
        MatchPageTest::SetUp();
        ASSERT_TRUE(demo.started());
        net::ServiceHosts::shared().setBase(demo.baseUrl());
        ASSERT_TRUE(apptest::startPlayerKit(logs.path().string()));
    }
    void TearDown() override {
        window.reset();
        page.reset();
        foundation::DispatchQueue::drainForTesting();
        MatchPageTest::TearDown();
    }
    std::shared_ptr<QMMediaPlayerViewController> player() const { return page->mediaViewController(); }
    bool playing() const { return player() && player()->currentMediaPlayerState() == QMMediaPlayerStatePlaying; }
    bool buffered() const { return player() && apptest::bufferedToEnd(*player()); }
    void patientPlayer() const { apptest::givePatience(*player()); }

    // The detail requests as the service logged them, path and query.
    std::vector<std::string> detailRequests() const {
        std::vector<std::string> found;
        std::istringstream lines(testsupport::readFile(demo.requestLog()));
        for (std::string line; std::getline(lines, line);) {
            auto entry = nlohmann::json::parse(line, nullptr, false);
            if (!entry.is_object() || entry.value("path", "").rfind("/sms/ipad/v1/episodes/", 0) != 0) continue;
            found.push_back(entry.value("path", "") + "?" + entry.value("query", ""));
        }
        return found;
    }

    testsupport::TempDir logs;
    appstest::DemoServiceProcess demo;
};

// Opened by id, the recorded match asks its detail as the service logs it,
// waits behind the cover, then plays through the engine: the player reaches
// state 2 with a picture that is not black. Leaving the page and coming back
// restarts the same video at the saved position.
TEST_F(MatchPagePlayTest, RecordedMatchPlaysThroughTheEngineAndResumesWhereItStopped) {
    open(true, "9101");
    ASSERT_TRUE(runUntil([&] { return page->request() && detailRequests().size() == 2; }, 30));
    EXPECT_EQ(detailRequests(), (std::vector<std::string>{"/sms/ipad/v1/episodes/9101?caller=1014",
                                                          "/sms/ipad/v1/episodes/9101?caller=1014"}))
        << "loaded, then refreshed";
    EXPECT_EQ(page->request()->identifier, "vod-9101");
    ASSERT_TRUE(page->displayButton());
    patientPlayer();
    page->displayButton()->playButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(runUntil([&] { return playing(); }, 120)) << "state " << player()->currentMediaPlayerState();
    ASSERT_TRUE(runUntil([&] { return buffered(); }, 120));
    for (int step = 0; step < 8; ++step) RunLoop::main().advance(0.5);
    EXPECT_TRUE(playing());
    EXPECT_GT(apptest::litShare(*player()), 0.2) << "the picture is not black";
    double stoppedAt = player()->currentPlaybackTime();
    EXPECT_GE(stoppedAt, 3.0);

    window->setRootViewController(nullptr);
    EXPECT_NEAR(page->currentPlaybackTime(), stoppedAt, 0.01);
    window->setRootViewController(page);
    patientPlayer();
    ASSERT_TRUE(runUntil([&] { return playing() && player()->currentPlaybackTime() > 0; }, 120));
    EXPECT_GE(player()->currentPlaybackTime(), stoppedAt - 0.5) << "resumed where it stopped";
}

// The engine serves one stream at a time, so the match's video stops when a
// news card is chosen, before the pushed news page can start its own video;
// a match player left running through the push reloads its playlist and
// takes the engine back from the news video. Coming back, the match plays
// on from where it stopped.
TEST_F(MatchPagePlayTest, ChosenNewsStopsTheMatchVideoBeforeThePushAndTheMatchResumesOnReturn) {
    page = std::make_shared<WNMatchDetailViewController>();
    page->isSeparatePage = true;
    page->matchId = "9101";
    auto navigation = std::make_shared<ui::NavigationController>(page);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    ASSERT_TRUE(runUntil([&] { return page->request() && page->displayButton(); }, 30));
    patientPlayer();
    page->displayButton()->playButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(runUntil([&] { return playing(); }, 120)) << "state " << player()->currentMediaPlayerState();
    ASSERT_TRUE(runUntil([&] { return buffered(); }, 120));
    for (int step = 0; step < 6; ++step) RunLoop::main().advance(0.5);
    const double stoppedAt = player()->currentPlaybackTime();
    ASSERT_GE(stoppedAt, 2.0);

    page->newsTabDidSelectedNews(newstest::importNews({{"id", 9601}, {"name", "赛后第9601篇"}, {"newsType", 0}}));
    EXPECT_TRUE(std::dynamic_pointer_cast<WNNewsDetailViewController>(navigation->topViewController()));
    EXPECT_FALSE(player()->mediaPlayer()) << "the match's video still runs while the news page opens";
    RunLoop::main().advance(1.0);
    EXPECT_FALSE(page->isAppeared());
    EXPECT_NEAR(page->currentPlaybackTime(), stoppedAt, 0.6) << "the position survives the page's disappearance";

    navigation->popViewController(true);
    RunLoop::main().advance(1.0);
    patientPlayer();
    ASSERT_TRUE(runUntil([&] { return playing() && player()->currentPlaybackTime() > 0; }, 120));
    EXPECT_GE(player()->currentPlaybackTime(), stoppedAt - 0.5) << "resumed where it stopped";
}

}  // namespace
