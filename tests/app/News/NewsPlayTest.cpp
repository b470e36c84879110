// The news pages' videos on their whole road: the demo service's detail, the
// stream information, the media engine's local server reading the demo
// CDN, and the AV player decoding what it serves, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/Player/WNAutoPlayButtonView.h"
#include "Classes/News/WNNewsContentController.h"
#include "Classes/News/WNNewsDetailViewController.h"
#include "Classes/News/WNNewsRichDetailView.h"
#include "NetworkService/Model/News.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/app/AppPlayTest.h"
#include "tests/app/News/NewsTestSupport.h"
#include "tests/app/PlayRoadTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using foundation::RunLoop;
using livetest::runUntil;

class NewsPlayTest : public apptest::AppPlayTest<newstest::NewsStoreTest> {
protected:
    void show(const std::shared_ptr<ui::ViewController>& page) {
        window->setRootViewController(page);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }

    // Plays on until the position passes the seconds. The whole media is
    // read first, so the virtual clock cannot stall it, and every step
    // waits until the picture shown is the one of the new position, so the
    // decoder on its own thread keeps up with the clock.
    static void playUntil(QMMediaPlayerViewController& player, double seconds) {
        ASSERT_TRUE(runUntil([&] { return apptest::bufferedToEnd(player); }, 120));
        for (int step = 0; step < 200 && player.currentPlaybackTime() < seconds; ++step) {
            RunLoop::main().advance(0.2);
            ASSERT_TRUE(
                runUntil([&] { return apptest::pictureTime(player) >= player.currentPlaybackTime() - 0.1; }, 30))
                << "the picture stays at " << apptest::pictureTime(player) << " s at " << player.currentPlaybackTime()
                << " s";
        }
        EXPECT_GE(player.currentPlaybackTime(), seconds);
    }
    // The demo service's CDN requests for the video, as it logged them.
    std::vector<std::string> cdnPaths() const {
        std::vector<std::string> found;
        std::istringstream lines(testsupport::readFile(service.requestLog()));
        for (std::string line; std::getline(lines, line);) {
            auto entry = nlohmann::json::parse(line, nullptr, false);
            if (!entry.is_object()) continue;
            std::string path = entry.value("path", "");
            if (path.rfind("/cdn/", 0) == 0) found.push_back(path);
        }
        return found;
    }
    // The player reads the engine's local server, which read the service's CDN.
    void expectTheEngineRoad(const QMMediaPlayerViewController& player) const {
        std::string local =
            "http://127.0.0.1:" + std::to_string(QMMediaPlayerInfrastructureContext::cloudServicePort());
        EXPECT_EQ(apptest::itemUrl(player).rfind(local, 0), 0u) << apptest::itemUrl(player);
        auto paths = cdnPaths();
        EXPECT_TRUE(std::any_of(paths.begin(), paths.end(), [](const std::string& p) {
            return p.find(".ts") != std::string::npos;
        })) << "no media segment came from the CDN";
    }
};

// A video news opened by id plays its video at once: the AV player decodes
// frame after frame of the CDN media the engine serves, and the picture is
// not black.
TEST_F(NewsPlayTest, PushedVideoNewsPlaysThroughTheEngine) {
    auto page = std::make_shared<WNNewsDetailViewController>("7003");
    apptest::givePatience(*page->mediaViewController());
    show(page);
    auto& player = *page->mediaViewController();
    ASSERT_TRUE(runUntil([&] { return playing(player); }, 120)) << "state " << player.currentMediaPlayerState();
    EXPECT_EQ(player.playRequest()->identifier, "20412");
    playUntil(player, 3);
    EXPECT_TRUE(playing(player));
    EXPECT_GE(apptest::decodedVideoFrames(player), 60) << "about three seconds of pictures at 25 a second";
    EXPECT_GT(apptest::litShare(player), 0.2) << "the picture is not black";
    expectTheEngineRoad(player);
}

// An inline video of the content pane plays in the pane's own player,
// inside the cover that was tapped; played to its end, it is no longer
// current and starts from 0 next time.
TEST_F(NewsPlayTest, InlineVideoPlaysInItsCoverAndEndsAtZero) {
    auto pane = std::make_shared<WNNewsContentController>();
    pane->view()->setFrame({0, 0, ui::wScale(575), 600});
    show(pane);
    pane->setNews(newstest::importNews({{"id", 5001}, {"newsType", 0}}));
    ASSERT_TRUE(runUntil([&] { return pane->newsDetail() && pane->detailView(); }, 30));
    auto body = std::dynamic_pointer_cast<WNNewsRichDetailView>(pane->detailView());
    ASSERT_TRUE(body);
    auto cover = body->videoDictionary().find("20417");
    ASSERT_NE(cover, body->videoDictionary().end());
    std::shared_ptr<WNAutoPlayButtonView> button;
    for (auto& child : cover->second->subviews())
        if (auto found = std::dynamic_pointer_cast<WNAutoPlayButtonView>(child)) button = found;
    ASSERT_TRUE(button);
    apptest::givePatience(*pane->mediaViewController());
    button->playButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    RunLoop::main().advance(WNNewsDetailBaseController::kScrollDuration + 0.01);

    auto& player = *pane->mediaViewController();
    ASSERT_TRUE(runUntil([&] { return playing(player); }, 120)) << "state " << player.currentMediaPlayerState();
    EXPECT_EQ(player.playRequest()->identifier, "20417");
    EXPECT_EQ(player.playRequest()->type, QMMediaStreamTypeVOD);
    EXPECT_EQ(player.view()->superview(), cover->second.get()) << "the player sits in the tapped cover";
    playUntil(player, 2);
    EXPECT_GE(apptest::decodedVideoFrames(player), 40) << "about two seconds of pictures";
    EXPECT_GT(apptest::litShare(player), 0.2);
    expectTheEngineRoad(player);

    // The demo video is short; the virtual clock runs it to its end.
    for (int step = 0; step < 200 && pane->playback().request; ++step) RunLoop::main().advance(0.25);
    EXPECT_FALSE(pane->playback().request) << "played to its end";
    EXPECT_EQ(pane->playback().resumePosition("20417"), 0);
}

}  // namespace
