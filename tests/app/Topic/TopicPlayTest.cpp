// The topic pages on the whole play road: the Topics tab (the list's first
// topic, the pane's play requests) and the pushed topic page, through the
// player kit and the media engine reading the demo CDN, on the virtual clock.
#include <gtest/gtest.h>

#include "Classes/Helpers/Player/WNPlayerView.h"
#include "Classes/Topic/WNTopicDetailViewController.h"
#include "Classes/Topic/WNTopicViewController.h"
#include "NetworkService/Model/Topic.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "tests/app/AppPlayTest.h"
#include "tests/app/PlayRoadTestSupport.h"
#include "tests/app/Topic/TopicTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using foundation::RunLoop;
using livetest::runUntil;

using TopicPlayTest = apptest::AppPlayTest<topictest::TopicStoreTest>;

TEST_F(TopicPlayTest, FirstTopicPlaysItsVideosInALoopAndNothingWhileHidden) {
    auto tab = std::make_shared<WNTopicViewController>();
    window->setRootViewController(tab);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    ASSERT_TRUE(tab->mediaViewController());
    apptest::givePatience(*tab->mediaViewController());
    ASSERT_TRUE(runUntil([&] { return tab->listViewController()->listArray().size() == 3; }));
    RunLoop::main().advance(0.49);
    EXPECT_FALSE(tab->currentTopic()) << "the hand-over waits half a second";
    EXPECT_TRUE(tab->playerPlaceHolder()->isHidden());
    RunLoop::main().advance(0.02);
    ASSERT_TRUE(tab->currentTopic());
    EXPECT_EQ(tab->currentTopic()->programId(), 2101);

    auto& player = *tab->mediaViewController();
    ASSERT_TRUE(runUntil([&] { return playing(player); }, 120)) << "state " << player.currentMediaPlayerState();
    EXPECT_EQ(player.playRequest()->identifier, "30410");
    EXPECT_EQ(player.playRequest()->type, QMMediaStreamTypeVOD);
    ASSERT_TRUE(runUntil([&] { return apptest::decodedVideoFrames(player) > 0; }, 120));
    EXPECT_EQ(apptest::itemUrl(player).rfind("http://127.0.0.1:", 0), 0u) << "the engine's local server";

    // The end of a video starts the next one on the same player.
    ASSERT_TRUE(runUntil([&] { return tab->detailViewController()->showVideos().size() == 5; }));
    tab->mediaPlayerViewControllerVideoDidPlayToEnd(player, nullptr);
    EXPECT_EQ(tab->request()->identifier, "30411");
    ASSERT_TRUE(runUntil([&] { return player.playRequest() && player.playRequest()->identifier == "30411"; }, 60));

    // Hidden (another tab), the player goes and the loop starts nothing.
    tab->viewWillDisappear(false);
    tab->viewDidDisappear(false);
    tab->detailViewController()->viewDidDisappear(false);
    EXPECT_FALSE(tab->mediaViewController());
    tab->detailViewController()->toRunLoopPlay();
    EXPECT_EQ(tab->request()->identifier, "30411");
}

// The pushed page plays its first video through the engine with real
// pictures; played to its end on the virtual clock, the next video starts
// on the same player by itself.
TEST_F(TopicPlayTest, PushedPagePlaysItsVideosOneAfterTheOther) {
    auto page = std::make_shared<WNTopicDetailViewController>("2101");
    apptest::givePatience(*page->mediaViewController());
    window->setRootViewController(page);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    auto& player = *page->mediaViewController();
    ASSERT_TRUE(runUntil([&] { return playing(player); }, 120)) << "state " << player.currentMediaPlayerState();
    EXPECT_EQ(player.playRequest()->identifier, "30410");
    // A frame is counted as decoded a moment before the layer can show it.
    EXPECT_TRUE(runUntil([&] { return apptest::litShare(player) > 0.2; }, 120)) << "the picture stays black";
    EXPECT_EQ(apptest::itemUrl(player).rfind("http://127.0.0.1:", 0), 0u) << "the engine's local server";
    EXPECT_EQ(player.view()->superview(), page->playerBackgroundView().get());

    // Read to its end first, so the clock cannot outrun the engine.
    ASSERT_TRUE(runUntil([&] { return apptest::bufferedToEnd(player); }, 120));
    for (int step = 0; step < 400 && page->currentPlayId() == "30410"; ++step) RunLoop::main().advance(0.25);
    EXPECT_EQ(page->currentPlayId(), "30411");
    EXPECT_EQ(page->currentPlayIndex(), 1u);
    // A later start waits its short delay on the clock, then plays anew.
    RunLoop::main().advance(QMMediaPlayerViewController::kStartDelay + 0.01);
    ASSERT_TRUE(runUntil([&] { return playing(player) && player.playRequest()->identifier == "30411"; }, 120));
    ASSERT_TRUE(runUntil([&] { return apptest::decodedVideoFrames(player) > 0; }, 120));
}

}  // namespace
