#include <gtest/gtest.h>

#include "Classes/AppDelegate/AppDelegate.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Root/WNTabBarButton.h"
#include "Classes/Root/WNTabBarController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ConfigServer.h"
#include "tests/support/TestSupport.h"

namespace {

class ShellTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        delegate = std::make_shared<AppDelegate>();
        delegate->didFinishLaunchingWithOptions({});
    }
    void TearDown() override {
        delegate.reset();
        apptest::resetAppState();
    }
    std::vector<std::shared_ptr<ui::ProgressHud>> windowTips() {
        std::vector<std::shared_ptr<ui::ProgressHud>> tips;
        for (auto& view : delegate->window()->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHud>(view)) tips.push_back(hud);
        return tips;
    }
    std::vector<std::shared_ptr<WNTabBarButton>> tabButtons() {
        std::vector<std::shared_ptr<WNTabBarButton>> buttons;
        for (auto& view : delegate->tabbarController()->leftTabBarView()->subviews())
            if (auto button = std::dynamic_pointer_cast<WNTabBarButton>(view)) buttons.push_back(button);
        return buttons;
    }

    apptest::ConfigServer server{apptest::ConfigServer::configuration("1.0.0", "1")};
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(ShellTest, LosingTheNetworkPostsTheChangeAndShowsTheTipForOneSecond) {
    auto& state = WNGlobleVariate::sharedInstance();
    ASSERT_EQ(state.networkStatus(), 1);
    EXPECT_TRUE(delegate->isNetworkReachable());
    EXPECT_TRUE(windowTips().empty()) << "no tip at start-up";

    foundation::Clock::useVirtual();
    auto& loop = foundation::RunLoop::main();
    int changes = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(kWNNetWorkChangedNotification,
                                                                delegate->currentReachability().get(),
                                                                [&](const foundation::Notification&) { ++changes; });

    net::Reachability::setSimulatedStatus(net::NetworkStatus::NotReachable);
    loop.advance(0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(state.networkStatus(), 0);
    EXPECT_EQ(state.previousNetStatus(), 1);
    EXPECT_FALSE(state.isNetworkValid());
    EXPECT_FALSE(delegate->isNetworkReachable());
    auto tips = windowTips();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0]->labelText(), "网络似乎不给力，请检查网络设置");
    EXPECT_FALSE(tips[0]->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(state.tipsShowTimeInterval(), foundation::Date::now().secondsSince1970);

    loop.advance(0.95);
    EXPECT_TRUE(tips[0]->isShowing());
    loop.advance(0.1 + ui::ProgressHud::kAnimationDuration);
    EXPECT_TRUE(windowTips().empty());

    net::Reachability::setSimulatedStatus(net::NetworkStatus::ReachableViaWWAN);
    loop.advance(0);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(state.networkStatus(), 2);
    EXPECT_EQ(state.previousNetStatus(), 0);
    EXPECT_TRUE(windowTips().empty()) << "regaining the network shows no tip";
}

TEST_F(ShellTest, ANotificationFromAnotherMonitorIsIgnored) {
    auto other = net::Reachability::reachabilityWithHostName("127.0.0.2");
    int changes = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(kWNNetWorkChangedNotification, nullptr,
                                                                [&](const foundation::Notification&) { ++changes; });
    foundation::NotificationCenter::defaultCenter().post(net::kReachabilityChangedNotification, other.get());
    EXPECT_EQ(changes, 0);
}

TEST_F(ShellTest, SixTabButtonsAtTheirSizesAndSpacing) {
    auto controller = delegate->tabbarController();
    auto buttons = tabButtons();
    ASSERT_EQ(buttons.size(), 6u);
    const char* titles[] = {"直播", "新闻", "图集", "数据", "专题", "我的"};
    double logoBottom = 0;
    for (auto& view : controller->leftTabBarView()->subviews())
        if (!std::dynamic_pointer_cast<ui::Button>(view)) logoBottom = view->frame().size.height;
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        ui::Rect frame = buttons[i]->frame();
        EXPECT_EQ(frame.size.width, 90);
        EXPECT_EQ(frame.size.height, 65);
        EXPECT_EQ(frame.origin.x, 0);
        EXPECT_DOUBLE_EQ(frame.origin.y, logoBottom + 20 + 40 + 80.0 * i);
        EXPECT_EQ(buttons[i]->tag(), static_cast<int>(i));
        EXPECT_EQ(buttons[i]->titleForState(ui::ControlState::Normal), titles[i]);
        EXPECT_EQ(buttons[i]->isSelected(), i == 0);
    }
    EXPECT_EQ(controller->tabBar().frame(), ui::Rect(0, 0, 90, 768));
    EXPECT_EQ(controller->selectedIndex(), 0u);
    auto page = delegate->firstViewController();
    EXPECT_EQ(page->title(), "直播");
    // Pages lay themselves out in screen coordinates, their content right
    // of the bar: a page's view covers the screen, so that content is
    // neither pushed right by the bar's width again nor cut off.
    ASSERT_TRUE(page->isViewLoaded());
    EXPECT_EQ(page->view()->convertRectTo(page->view()->bounds(), nullptr), ui::Rect(0, 0, 1024, 768));
}

TEST_F(ShellTest, TappingSelectsUnlessATransitionLocksTheBar) {
    auto controller = delegate->tabbarController();
    auto buttons = tabButtons();
    buttons[2]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(controller->selectedIndex(), 2u);
    for (size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(buttons[i]->isSelected(), i == 2);
    EXPECT_FALSE(buttons[2]->leftLine()->isHidden());
    EXPECT_TRUE(buttons[0]->leftLine()->isHidden());
    EXPECT_EQ(delegate->firstViewController()->title(), "图集");

    controller->setIsAnimate(true);
    buttons[4]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(controller->selectedIndex(), 2u);
    EXPECT_FALSE(buttons[4]->isSelected());
    controller->setIsAnimate(false);

    buttons[2]->setHighlighted(true);
    EXPECT_FALSE(buttons[2]->isHighlighted());
}

TEST_F(ShellTest, HiddenTabBarMovesOffTheLeftEdge) {
    auto& bar = delegate->tabbarController()->tabBar();
    bar.setHidden(true);
    bar.setNeedsLayout();
    bar.layoutIfNeeded();
    EXPECT_EQ(bar.frame().origin.x, -90);
    bar.setHidden(false);
    bar.setNeedsLayout();
    bar.layoutIfNeeded();
    EXPECT_EQ(bar.frame().origin.x, 0);
}

}  // namespace
