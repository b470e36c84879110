#include <gtest/gtest.h>

#include <any>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/ViewControllerTrace.h"

namespace {

using uitest::Trace;
using uitest::ViewControllerTrace;

class AppearanceHookTest : public ::testing::Test {
protected:
    void TearDown() override { ui::ViewController::setAppearanceHook(nullptr); }
};

TEST_F(AppearanceHookTest, RunsAfterEachOwnMethodOfEveryController) {
    auto trace = std::make_shared<Trace>();
    ui::ViewController::setAppearanceHook([trace](ui::ViewController& c, ui::AppearanceMethod m, bool animated) {
        static const char* names[] = {"willAppear", "didAppear", "willDisappear", "didDisappear"};
        auto* traced = dynamic_cast<ViewControllerTrace*>(&c);
        if (traced) traced->log(std::string("hook.") + names[static_cast<int>(m)] + (animated ? "(a)" : ""));
    });
    auto page = std::make_shared<ViewControllerTrace>("p", trace);
    page->loadViewIfNeeded();
    page->beginAppearanceTransition(true, true);
    page->endAppearanceTransition();
    page->beginAppearanceTransition(false, false);
    page->endAppearanceTransition();
    // An end without a begin runs neither the method nor the hook.
    page->endAppearanceTransition();
    EXPECT_EQ(*trace, (Trace{"p.load", "p.willAppear", "p.hook.willAppear(a)", "p.didAppear", "p.hook.didAppear(a)",
                             "p.willDisappear", "p.hook.willDisappear", "p.didDisappear", "p.hook.didDisappear"}));
}

TEST(AssociatedValueTest, KeepsOneValuePerKeyUntilRemoved) {
    static const char keyA = 0, keyB = 0;
    ui::ViewController controller;
    EXPECT_EQ(controller.associatedValue(&keyA), nullptr);
    controller.setAssociatedValue(&keyA, std::string("pages"));
    controller.setAssociatedValue(&keyB, 7);
    EXPECT_EQ(std::any_cast<std::string>(*controller.associatedValue(&keyA)), "pages");
    EXPECT_EQ(std::any_cast<int>(*controller.associatedValue(&keyB)), 7);
    controller.setAssociatedValue(&keyA, std::any{});
    EXPECT_EQ(controller.associatedValue(&keyA), nullptr);
    EXPECT_NE(controller.associatedValue(&keyB), nullptr);
}

TEST(MemoryWarningTest, WindowTellsControllersThenPostsTheNotification) {
    auto trace = std::make_shared<Trace>();
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        ui::kUIApplicationDidReceiveMemoryWarningNotification, nullptr,
        [trace](const foundation::Notification&) { trace->push_back("notification"); });
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ViewControllerTrace>("root", trace));
    window->sendMemoryWarning();
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(*trace, (Trace{"root.memoryWarning", "notification"}));
}

}  // namespace
