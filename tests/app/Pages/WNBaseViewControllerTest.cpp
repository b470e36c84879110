#include <gtest/gtest.h>

#include "Classes/Base/UIViewControllerBase.h"
#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Base/WNBaseViewController.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNLoadingManager.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/TestAppState.h"

namespace {

// A page that plays a video and follows the reload-or-resume pattern the
// base's flags are made for; it records what the base shows it.
class PlayerPage : public WNBaseViewController {
public:
    void viewWillAppear(bool animated) override {
        appearSeenInWill = isAppear;
        WNBaseViewController::viewWillAppear(animated);
    }
    void viewDidAppear(bool animated) override {
        appearSeenBeforeBase = isAppear;
        WNBaseViewController::viewDidAppear(animated);
        wn_addNotification();
        if (canRefresh)
            ++reloads;
        else if (continuePlay) {
            ++resumes;
            continuePlay = false;
        }
        canRefresh = true;
    }
    void viewDidDisappear(bool animated) override {
        WNBaseViewController::viewDidDisappear(animated);
        wn_removeNotification();
    }
    void mediaPlayerViewControllerAddtionView() override {
        if (!isAppear) return;
        canRefresh = false;
        continuePlay = true;
        ++stops;
    }
    // A failed load: the page's tip, or the network tip when offline.
    void loadFailed(bool reachable) {
        if (reachable)
            tipBase->showMessage("加载失败，请稍后重试", 1.0);
        else
            WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
    }

    bool appearSeenInWill = true;
    bool appearSeenBeforeBase = true;
    int reloads = 0, resumes = 0, stops = 0;
};

class WNBaseViewControllerTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        foundation::Clock::useVirtual();
    }
    void TearDown() override { apptest::resetAppState(); }
    void advance(double seconds) { foundation::RunLoop::main().advance(seconds); }
    // Puts the controller on screen as the window's root.
    void show(const std::shared_ptr<ui::ViewController>& root) {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Window::screenBounds());
};

TEST_F(WNBaseViewControllerTest, FlagsFollowTheAppearanceCycle) {
    auto page = std::make_shared<PlayerPage>();
    EXPECT_TRUE(page->canRefresh);
    EXPECT_FALSE(page->continuePlay);
    EXPECT_FALSE(page->isAppear);
    auto navigation = std::make_shared<ui::NavigationController>(page);
    show(navigation);
    EXPECT_FALSE(page->appearSeenInWill);
    EXPECT_FALSE(page->appearSeenBeforeBase) << "a subclass testing before the base sees the old value";
    EXPECT_TRUE(page->isAppear);
    EXPECT_EQ(page->view()->backgroundColor(), ui::Color::whiteColor());

    navigation->pushViewController(std::make_shared<WNBaseViewController>(), false);
    EXPECT_FALSE(page->isAppear);
}

// An overlay stops the visible page's video; the next appearance resumes it
// instead of reloading; a page off screen ignores overlays.
TEST_F(WNBaseViewControllerTest, CoveredVideoResumesInsteadOfReloading) {
    auto page = std::make_shared<PlayerPage>();
    auto navigation = std::make_shared<ui::NavigationController>(page);
    show(navigation);
    ASSERT_EQ(page->reloads, 1);

    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(kMediaPlayerViewControllerAddtionView);
    EXPECT_EQ(page->stops, 1);
    EXPECT_FALSE(page->canRefresh);
    navigation->pushViewController(std::make_shared<WNBaseViewController>(), false);
    center.post(kMediaPlayerViewControllerAddtionView);
    EXPECT_EQ(page->stops, 1) << "not on screen";
    navigation->popViewController(false);
    EXPECT_EQ(page->resumes, 1);
    EXPECT_EQ(page->reloads, 1);
    EXPECT_FALSE(page->continuePlay);
    EXPECT_TRUE(page->canRefresh);

    navigation->pushViewController(std::make_shared<WNBaseViewController>(), false);
    navigation->popViewController(false);
    EXPECT_EQ(page->reloads, 2);
}

TEST_F(WNBaseViewControllerTest, TipBaseStaysOnTheViewItWasMadeOn) {
    auto early = std::make_shared<PlayerPage>();
    early->loadViewIfNeeded();
    auto navigation = std::make_shared<ui::NavigationController>(early);
    show(navigation);
    EXPECT_EQ(early->tipBase->baseView(), early->view()) << "loaded before it had a navigation controller";

    auto pushed = std::make_shared<PlayerPage>();
    navigation->pushViewController(pushed, false);
    EXPECT_EQ(pushed->tipBase->baseView(), navigation->view());
    EXPECT_EQ(pushed->tipCommon->baseView(), pushed->view());

    pushed->loadFailed(/*reachable=*/true);
    ASSERT_TRUE(pushed->tipBase->HUD());
    EXPECT_EQ(pushed->tipBase->HUD()->labelText(), "加载失败，请稍后重试");
    EXPECT_EQ(pushed->tipBase->HUD()->superview(), navigation->view().get());
    advance(1.0 + ui::ProgressHud::kAnimationDuration);
    EXPECT_FALSE(pushed->tipBase->HUD());
}

TEST_F(WNBaseViewControllerTest, WaitingViewCoversTheNavigationViewUntilCancelled) {
    auto page = std::make_shared<PlayerPage>();
    auto navigation = std::make_shared<ui::NavigationController>(page);
    show(navigation);
    page->tipBase->showMessage("稍等");
    page->addLoadingWaitingBaseView();
    EXPECT_FALSE(page->tipBase->HUD() && page->tipBase->HUD()->isShowing()) << "the tip makes way";
    auto manager = page->loadingManager();
    EXPECT_EQ(manager->baseView(), navigation->view());
    ASSERT_TRUE(manager->HUD());
    EXPECT_TRUE(manager->HUD()->isShowing());
    page->cancelTheWaitingBaseView();
    advance(1);
    EXPECT_FALSE(manager->HUD());
    EXPECT_EQ(page->loadingManager(), manager);
}

// Without a navigation controller the first use puts the waiting view on the
// application's window, and it stays there after the page is pushed.
TEST_F(WNBaseViewControllerTest, FirstLoadingManagerUseDecidesTheHostForGood) {
    auto appState = std::make_shared<apptest::TestAppState>();
    appState->setWindow(std::make_shared<ui::Window>());
    WNAppState::setShared(appState);
    auto page = std::make_shared<PlayerPage>();
    auto manager = page->loadingManager();
    EXPECT_EQ(manager->baseView(), appState->window());
    auto navigation = std::make_shared<ui::NavigationController>(page);
    EXPECT_EQ(page->loadingManager(), manager);
    EXPECT_EQ(page->loadingManager()->baseView(), appState->window());
}

TEST_F(WNBaseViewControllerTest, ContentViewIsMadeOnceBesideTheTabBar) {
    ui::ViewController controller;
    auto content = UIViewControllerBase::contentView(controller);
    const double left = 1024.0 * 90 / 1024;
    EXPECT_EQ(content->frame(), (ui::Rect{left, 20, 1024 - left, 768 - 20}));
    EXPECT_EQ(content->superview(), nullptr);
    EXPECT_EQ(UIViewControllerBase::contentView(controller), content);
    UIViewControllerBase::setContentView(controller, nullptr);
    EXPECT_EQ(UIViewControllerBase::contentView(controller), content);
    auto other = std::make_shared<ui::View>();
    UIViewControllerBase::setContentView(controller, other);
    EXPECT_EQ(UIViewControllerBase::contentView(controller), other);
}

class ParentRecorder : public ui::ViewController {
public:
    void didMoveToParentViewController(ui::ViewController* parent) override {
        ui::ViewController::didMoveToParentViewController(parent);
        movedTo.push_back(parent);
    }
    std::vector<ui::ViewController*> movedTo;
};

TEST_F(WNBaseViewControllerTest, ChildEmbeddingAndStatusStrip) {
    auto parent = std::make_shared<ui::ViewController>();
    parent->view()->addSubview(std::make_shared<ui::View>());
    UIViewControllerWNUtility::wn_addChildViewController(*parent, nullptr);
    EXPECT_TRUE(parent->childViewControllers().empty());
    EXPECT_EQ(parent->view()->subviews().size(), 1u);

    auto child = std::make_shared<ParentRecorder>();
    child->view()->setFrame({5, 6, 70, 80});
    UIViewControllerWNUtility::wn_addChildViewController(*parent, child);
    EXPECT_EQ(child->parentViewController(), parent.get());
    EXPECT_EQ(parent->view()->subviews().back(), child->view());
    EXPECT_EQ(child->view()->frame(), (ui::Rect{5, 6, 70, 80}));
    EXPECT_EQ(child->movedTo, std::vector<ui::ViewController*>{parent.get()});

    UIViewControllerWNUtility::wn_loadStatusView(*parent);
    auto strip = parent->view()->subviews().back();
    EXPECT_EQ(strip->frame(), (ui::Rect{0, 0, 1024, 20}));
    EXPECT_EQ(strip->backgroundColor(), ui::Color::hex("#222e36"));
    EXPECT_EQ(parent->view()->backgroundColor(), ui::Color::hex("#222e36"));
}

class CountingTabBar : public ui::TabBar {
public:
    void layoutSubviews() override {
        ui::TabBar::layoutSubviews();
        ++layouts;
    }
    int layouts = 0;
};

TEST_F(WNBaseViewControllerTest, TabBarHidesAtOnceAndShowsWithOrWithoutAnimation) {
    auto tabs = std::make_shared<ui::TabBarController>();
    auto page = std::make_shared<WNBaseViewController>();
    tabs->setViewControllers({page});
    auto bar = std::make_shared<CountingTabBar>();
    tabs->setTabBar(bar);
    show(tabs);
    int layouts = bar->layouts;
    UIViewControllerWNUtility::wn_tabBarHidden(*page, true, true);
    EXPECT_TRUE(tabs->tabBar().isHidden()) << "no animation when hiding";
    EXPECT_EQ(bar->layouts, layouts + 1);
    UIViewControllerWNUtility::wn_tabBarHidden(*page, false, false);
    EXPECT_FALSE(tabs->tabBar().isHidden());
    UIViewControllerWNUtility::wn_tabBarHidden(*page, true, false);
    UIViewControllerWNUtility::wn_tabBarHidden(*page, false, true);
    EXPECT_FALSE(tabs->tabBar().isHidden());
}

}  // namespace
