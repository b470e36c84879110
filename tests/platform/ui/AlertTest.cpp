#include <gtest/gtest.h>

#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace ui {
namespace {

using AlertTest = VirtualClockTest;

TEST_F(AlertTest, ChoosingAnActionDismissesThenRunsItsHandler) {
    auto window = make<Window>();
    window->setRootViewController(std::make_shared<ViewController>());
    window->makeKeyAndVisible();
    auto alert = std::make_shared<AlertController>("有新版本", "", AlertControllerStyle::Alert);
    std::vector<std::string> ran;
    alert->addAction(std::make_shared<AlertAction>("现在升级", AlertActionStyle::Default,
                                                   [&](AlertAction& a) { ran.push_back(a.title()); }));
    alert->addAction(std::make_shared<AlertAction>("取消", AlertActionStyle::Cancel,
                                                   [&](AlertAction& a) { ran.push_back(a.title()); }));
    window->rootViewController()->presentViewController(alert, true);
    loop.advance(1);
    ASSERT_EQ(window->rootViewController()->presentedViewController(), alert);
    std::string screen = ViewDump::dump(*window);
    EXPECT_NE(screen.find("title=\"现在升级\""), std::string::npos) << screen;

    // Tap the cancel button (the right half of the button row).
    auto buttons = alert->view()->subviews().back()->subviews();
    auto cancel = std::dynamic_pointer_cast<Button>(buttons.back());
    ASSERT_TRUE(cancel);
    Point middle = cancel->convertPointTo(cancel->bounds().center(), window.get());
    TouchSimulator(window).tap(middle);
    EXPECT_TRUE(ran.empty());  // not before the dismissal
    loop.advance(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"取消"}));
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
    EXPECT_FALSE(alert->chooseAction("现在升级"));
}

TEST_F(AlertTest, AlertViewReportsTheChosenButton) {
    struct Recorder : AlertViewDelegate {
        std::vector<int> clicked, dismissed;
        void alertViewClickedButton(AlertView&, int i) override { clicked.push_back(i); }
        void alertViewDidDismiss(AlertView&, int i) override { dismissed.push_back(i); }
    } recorder;
    auto alert = make<AlertView>("", "当前系统版本不支持应用内发送邮件功能", &recorder, "确定");
    alert->show();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(alert->buttonTitle(alert->cancelButtonIndex()), "确定");
    alert->clickButton(0);
    EXPECT_EQ(recorder.clicked, (std::vector<int>{0}));
    EXPECT_EQ(recorder.dismissed, (std::vector<int>{0}));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    alert->clickButton(0);
    EXPECT_EQ(recorder.clicked.size(), 1u);
}

}  // namespace
}  // namespace ui
