#include <gtest/gtest.h>

#include "Classes/Share/WNBaseSharedViewController.h"
#include "Classes/Share/WNShareViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"

namespace {

class RecordingPlayer : public QMMediaPlayerViewController {
public:
    explicit RecordingPlayer(int state) { currentMediaPlayerState_ = state; }
    void pauseByAdditionView() override {
        QMMediaPlayerViewController::pauseByAdditionView();
        ++pauses;
    }
    void playByAdditionView() override {
        QMMediaPlayerViewController::playByAdditionView();
        ++plays;
    }
    int pauses = 0;
    int plays = 0;
};

constexpr int kPlaying = 2;

class WNBaseSharedViewControllerTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        foundation::Clock::useVirtual();
        window->setRootViewController(std::make_shared<ui::NavigationController>(page));
        window->makeKeyAndVisible();
    }
    void TearDown() override { apptest::resetAppState(); }
    // Shares, then lets the panel finish sharing.
    void shareRound(const std::shared_ptr<QMMediaPlayerViewController>& player, bool fullScreen = false) {
        page->addShareViewIsFullScreen(fullScreen, player);
        foundation::RunLoop::main().advance(1);
        ASSERT_EQ(page->presentedViewController(), page->shareViewCtrl());
        page->shareViewCtrl()->finishSharing();
        foundation::RunLoop::main().advance(1);
        ASSERT_EQ(page->presentedViewController(), nullptr);
    }

    std::shared_ptr<WNBaseSharedViewController> page = std::make_shared<WNBaseSharedViewController>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Window::screenBounds());
};

TEST_F(WNBaseSharedViewControllerTest, PlayerPausesWhileThePanelIsUpAndResumesAfter) {
    auto player = std::make_shared<RecordingPlayer>(kPlaying);
    page->addShareViewIsFullScreen(true, player);
    EXPECT_EQ(player->pauses, 1);
    EXPECT_TRUE(player->isAddtionView());
    EXPECT_EQ(player->plays, 0);
    EXPECT_TRUE(page->isFullScreen);
    EXPECT_EQ(page->shareMediaVC.lock(), player);
    foundation::RunLoop::main().advance(1);
    page->shareViewCtrl()->finishSharing();
    EXPECT_EQ(player->plays, 1);
    EXPECT_FALSE(player->isAddtionView());
}

TEST_F(WNBaseSharedViewControllerTest, EndedVideoIsNeitherPausedNorResumed) {
    auto player = std::make_shared<RecordingPlayer>(QMMediaPlayerViewController::kStateEnded);
    shareRound(player);
    EXPECT_EQ(player->pauses, 0);
    EXPECT_EQ(player->plays, 0);
}

TEST_F(WNBaseSharedViewControllerTest, OnePanelPerPageAndTheFlagAsPassed) {
    shareRound(nullptr);
    auto panel = page->shareViewCtrl();
    EXPECT_EQ(panel->title(), "分享到");
    page->isFullScreen = true;
    shareRound(nullptr, /*fullScreen=*/false);
    EXPECT_EQ(page->shareViewCtrl(), panel);
    EXPECT_EQ(panel->title(), "分享到");
    EXPECT_FALSE(page->isFullScreen);
}

TEST_F(WNBaseSharedViewControllerTest, ReleasedPlayerIsNotResumed) {
    auto player = std::make_shared<RecordingPlayer>(kPlaying);
    page->addShareViewIsFullScreen(false, player);
    std::weak_ptr<RecordingPlayer> weak = player;
    player.reset();
    EXPECT_TRUE(weak.expired()) << "the page holds its player weakly";
    foundation::RunLoop::main().advance(1);
    page->shareViewCtrl()->finishSharing();
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(page->presentedViewController(), nullptr);
}

}  // namespace
