#include <gtest/gtest.h>

#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNLoadingManager.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "tests/app/AppTestSupport.h"

namespace {

class TipsTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        foundation::Clock::useVirtual();
        host->addSubview(view);
    }
    void TearDown() override { apptest::resetAppState(); }
    void advance(double seconds) { foundation::RunLoop::main().advance(seconds); }
    size_t hudsOn(const ui::View& on) {
        size_t count = 0;
        for (auto& subview : on.subviews()) count += std::dynamic_pointer_cast<ui::ProgressHud>(subview) != nullptr;
        return count;
    }

    std::shared_ptr<ui::View> host = std::make_shared<ui::View>(ui::Rect{0, 0, 400, 300});
    std::shared_ptr<ui::View> view = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 100});
    TipTool tip{view};
};

// The delay before a timed tip hides keeps its fractions of a second.
TEST_F(TipsTest, TimedHideKeepsFractionsOfASecond) {
    const double animation = ui::ProgressHud::kAnimationDuration;
    for (double duration : {0.5, 2.7}) {
        SCOPED_TRACE(duration);
        int completions = 0;
        tip.showMessage("稍等", duration, [&] { ++completions; });
        advance(duration - 0.05);
        ASSERT_TRUE(tip.HUD());
        EXPECT_TRUE(tip.HUD()->isShowing());
        advance(0.05 + animation);
        EXPECT_FALSE(tip.HUD());
        EXPECT_EQ(hudsOn(*view), 0u);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(TipsTest, UntimedTipStaysUntilHiddenOrReplaced) {
    int firstCompletion = 0;
    tip.showMessage("first", 5.0, [&] { ++firstCompletion; });
    auto first = tip.HUD();
    tip.showMessage("second");
    EXPECT_EQ(firstCompletion, 1) << "the replaced tip finishes at once";
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(hudsOn(*view), 1u);
    EXPECT_EQ(tip.HUD()->labelText(), "second");
    advance(60);
    EXPECT_TRUE(tip.HUD());
    tip.hide();
    advance(ui::ProgressHud::kAnimationDuration);
    EXPECT_FALSE(tip.HUD());
}

TEST_F(TipsTest, SuccessAndErrorShowTheirImageForOneSecond) {
    tip.showMessage("up");
    tip.showSuccessWithMessage("好了");
    auto image = std::dynamic_pointer_cast<ui::ImageView>(tip.HUD()->customView());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image()->name(), "37x-Checkmark");
    EXPECT_EQ(tip.HUD()->mode(), ui::ProgressHud::Mode::CustomView);
    tip.showErrorWithMessage("错了");
    image = std::dynamic_pointer_cast<ui::ImageView>(tip.HUD()->customView());
    EXPECT_EQ(image->image()->name(), "37x-Error.png");
    advance(1.0 + ui::ProgressHud::kAnimationDuration);
    EXPECT_FALSE(tip.HUD());
}

TEST_F(TipsTest, HideAfterDurationWithoutHudRunsTheCompletionOnce) {
    int completions = 0;
    tip.hideWithAfterDuration(3, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(tip.completionBlock());
    advance(5);
    EXPECT_EQ(completions, 1);
}

TEST_F(TipsTest, OneOffTipsGoOnTheSuperviewAndStackUp) {
    auto loose = std::make_shared<ui::View>();
    TipTool::showTipText("nothing", loose);
    EXPECT_EQ(hudsOn(*loose), 0u);

    TipTool::showTipText("one", view);
    TipTool::showBottomTipText("two", view);
    EXPECT_EQ(hudsOn(*host), 2u);
    EXPECT_EQ(hudsOn(*view), 0u);
    advance(1.0 + ui::ProgressHud::kAnimationDuration);
    EXPECT_EQ(hudsOn(*host), 0u);
}

TEST_F(TipsTest, ViewLoadingKeepsOneManagerAndOneHud) {
    WNViewUtility::wn_hideLoading(view);  // never shown: nothing happens
    EXPECT_FALSE(WNViewUtility::loadingManager(view));
    WNViewUtility::wn_showLoading(view);
    auto manager = WNViewUtility::loadingManager(view);
    WNViewUtility::wn_showLoading(view);
    EXPECT_EQ(WNViewUtility::loadingManager(view), manager);
    EXPECT_EQ(hudsOn(*view), 1u);
    EXPECT_EQ(view->subviews().back(), manager->HUD());
    WNViewUtility::wn_hideLoading(view);
    EXPECT_EQ(hudsOn(*view), 0u);
    WNViewUtility::wn_removeLoading(view);
    EXPECT_FALSE(WNViewUtility::loadingManager(view));
}

TEST_F(TipsTest, WaitingViewAndCornerMask) {
    WNLoadingManager::addWaitingViewInCurrentView(host, "加载中");
    WNLoadingManager::addWaitingViewInCurrentView(host, "加载中");
    auto waiting = host->viewWithTag(WNLoadingManager::kWaitingViewTag);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->frame(), ui::Rect(50, 0, 300, 300));
    size_t count = 0;
    for (auto& subview : host->subviews()) count += subview->tag() == WNLoadingManager::kWaitingViewTag;
    EXPECT_EQ(count, 1u);
    WNLoadingManager::cancelTheWaitingViewFromCurrentView(host);
    EXPECT_FALSE(host->viewWithTag(WNLoadingManager::kWaitingViewTag));

    WNViewUtility::wn_addLeftCornerRadius(view);
    ASSERT_TRUE(view->layer().mask());
    EXPECT_EQ(view->layer().mask()->frame(), view->bounds());
    WNViewUtility::wn_removeCornerRadius(view);
    EXPECT_FALSE(view->layer().mask());
    auto other = std::make_shared<ui::Layer>();
    view->layer().setMask(other);
    WNViewUtility::wn_removeCornerRadius(view);
    EXPECT_EQ(view->layer().mask(), other);
}

}  // namespace
