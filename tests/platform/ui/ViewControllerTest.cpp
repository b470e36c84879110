#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/ViewControllerTrace.h"

using namespace ui;
using uitest::Trace;
using uitest::ViewControllerTrace;

namespace {

class ViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        window = make<Window>();
    }
    void TearDown() override { foundation::RunLoop::main().resetForTesting(); }

    std::shared_ptr<ViewControllerTrace> controller(const std::string& name) {
        return std::make_shared<ViewControllerTrace>(name, trace);
    }
    // Shows a root controller on the window and forgets the trace so far.
    std::shared_ptr<ViewControllerTrace> showRoot() {
        auto root = controller("root");
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        trace->clear();
        return root;
    }
    static void embed(ViewController& parent, const std::shared_ptr<ViewController>& child) {
        parent.addChildViewController(child);
        parent.view()->addSubview(child->view());
        child->didMoveToParentViewController(&parent);
    }
    static void unembed(ViewController& child) {
        child.willMoveToParentViewController(nullptr);
        child.view()->removeFromSuperview();
        child.removeFromParentViewController();
    }

    std::shared_ptr<Trace> trace = std::make_shared<Trace>();
    std::shared_ptr<Window> window;
};

TEST_F(ViewControllerTest, WindowShowsItsRootOnceWhenItBecomesVisible) {
    auto root = controller("root");
    window->setRootViewController(root);
    EXPECT_FALSE(root->isViewLoaded()) << "a hidden window loads nothing";
    window->makeKeyAndVisible();
    window->makeKeyAndVisible();
    EXPECT_EQ(*trace, (Trace{"root.load", "root.willAppear", "root.didAppear"}));
    EXPECT_EQ(Window::keyWindow(), window.get());
    EXPECT_EQ(root->view()->window(), window.get());
    EXPECT_EQ(root->view()->frame(), window->bounds());

    trace->clear();
    auto next = controller("next");
    window->setRootViewController(next);
    EXPECT_EQ(*trace,
              (Trace{"root.willDisappear", "root.didDisappear", "next.load", "next.willAppear", "next.didAppear"}));
    EXPECT_EQ(root->view()->superview(), nullptr);
}

TEST_F(ViewControllerTest, ChildFollowsParentOnceEachWhenAddedHiddenShownAndRemoved) {
    auto root = showRoot();
    auto child = controller("child");
    embed(*root, child);
    EXPECT_EQ(*trace, (Trace{"child.willMove", "child.load", "child.willAppear", "child.didAppear", "child.didMove"}));

    trace->clear();
    auto cover = controller("cover");
    root->presentViewController(cover, false);
    EXPECT_EQ(*trace, (Trace{"cover.load", "root.willDisappear", "child.willDisappear", "cover.willAppear",
                             "cover.didAppear", "root.didDisappear", "child.didDisappear"}));

    trace->clear();
    cover->dismissViewController(false);
    EXPECT_EQ(*trace, (Trace{"cover.willDisappear", "root.willAppear", "child.willAppear", "cover.didDisappear",
                             "root.didAppear", "child.didAppear"}));

    trace->clear();
    unembed(*child);
    EXPECT_EQ(*trace,
              (Trace{"child.willMove(nil)", "child.willDisappear", "child.didDisappear", "child.didMove(nil)"}));
    EXPECT_TRUE(root->childViewControllers().empty());
    EXPECT_EQ(child->parentViewController(), nullptr);
}

TEST_F(ViewControllerTest, ChildOfAnOffScreenParentAppearsWithIt) {
    auto parent = controller("parent");
    auto child = controller("child");
    embed(*parent, child);
    EXPECT_EQ(*trace, (Trace{"child.willMove", "parent.load", "child.load", "child.didMove"}));

    trace->clear();
    window->setRootViewController(parent);
    window->makeKeyAndVisible();
    EXPECT_EQ(*trace, (Trace{"parent.willAppear", "child.willAppear", "parent.didAppear", "child.didAppear"}));
}

TEST_F(ViewControllerTest, ChildWhoseViewIsNotShownGetsNoAppearanceCalls) {
    auto root = showRoot();
    auto child = controller("child");
    root->addChildViewController(child);
    child->didMoveToParentViewController(root.get());
    EXPECT_EQ(*trace, (Trace{"child.willMove", "child.didMove"}));
    EXPECT_EQ(child->appearanceState(), AppearanceState::Disappeared);
}

// A host that forwards its own appearance: nothing reaches its children
// unless it sends it, and each explicit transition is honoured.
class ManualHost : public ViewControllerTrace {
public:
    using ViewControllerTrace::ViewControllerTrace;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
};

TEST_F(ViewControllerTest, ManualHostForwardsOnlyWhatItSends) {
    auto host = std::make_shared<ManualHost>("host", trace);
    auto page = controller("page");
    embed(*host, page);
    window->setRootViewController(host);
    window->makeKeyAndVisible();
    EXPECT_EQ(*trace,
              (Trace{"page.willMove", "host.load", "page.load", "page.didMove", "host.willAppear", "host.didAppear"}));

    trace->clear();
    for (int i = 0; i < 2; ++i) {
        page->beginAppearanceTransition(true, false);
        page->endAppearanceTransition();
    }
    EXPECT_EQ(*trace, (Trace{"page.willAppear", "page.didAppear", "page.willAppear", "page.didAppear"}));
    trace->clear();
    page->endAppearanceTransition();
    EXPECT_TRUE(trace->empty()) << "an end without a begin sends nothing";
}

TEST_F(ViewControllerTest, FullScreenPresentationHidesPresenterUntilDismissedAfterTheAnimation) {
    auto root = showRoot();
    auto sheet = controller("sheet");
    bool presented = false;
    root->presentViewController(sheet, true, [&] { presented = true; });
    EXPECT_EQ(*trace, (Trace{"sheet.load", "root.willDisappear", "sheet.willAppear"}));
    EXPECT_TRUE(sheet->isBeingPresented());
    foundation::RunLoop::main().advance(ViewController::kTransitionDuration - 0.01);
    EXPECT_FALSE(presented);
    foundation::RunLoop::main().advance(0.02);
    EXPECT_TRUE(presented);
    EXPECT_EQ(trace->back(), "root.didDisappear");
    EXPECT_EQ(root->presentedViewController(), sheet);
    EXPECT_EQ(sheet->presentingViewController(), root.get());
    EXPECT_EQ(sheet->view()->superview(), window.get());

    auto second = controller("second");
    bool secondShown = false;
    root->presentViewController(second, false, [&] { secondShown = true; });
    EXPECT_FALSE(secondShown) << "a presenter shows one controller at a time";

    trace->clear();
    bool dismissed = false;
    root->dismissViewController(true, [&] { dismissed = true; });
    foundation::RunLoop::main().advance(ViewController::kTransitionDuration + 0.01);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(*trace, (Trace{"sheet.willDisappear", "root.willAppear", "sheet.didDisappear", "root.didAppear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(sheet->presentingViewController(), nullptr);
    EXPECT_EQ(sheet->view()->superview(), nullptr);
}

TEST_F(ViewControllerTest, OverFullScreenPresentationLeavesPresenterOnScreen) {
    auto root = showRoot();
    auto child = controller("child");
    embed(*root, child);
    trace->clear();
    auto panel = controller("panel");
    panel->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    panel->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    // Presenting from a child presents from the top of its family.
    child->presentViewController(panel, false);
    EXPECT_EQ(*trace, (Trace{"panel.load", "panel.willAppear", "panel.didAppear"}));
    EXPECT_EQ(panel->presentingViewController(), root.get());
    EXPECT_EQ(child->presentedViewController(), panel);

    trace->clear();
    panel->dismissViewController(false);
    EXPECT_EQ(*trace, (Trace{"panel.willDisappear", "panel.didDisappear"}));
}

TEST_F(ViewControllerTest, DismissingALowerControllerTakesDownThoseAboveIt) {
    auto root = showRoot();
    auto first = controller("first");
    auto second = controller("second");
    root->presentViewController(first, false);
    first->presentViewController(second, false);
    trace->clear();
    root->dismissViewController(false);
    // first is already off screen under second and gets no further calls.
    EXPECT_EQ(*trace, (Trace{"second.willDisappear", "root.willAppear", "second.didDisappear", "root.didAppear"}));
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(second->presentingViewController(), nullptr);
}

TEST_F(ViewControllerTest, MemoryWarningReachesChildrenAndPresented) {
    auto root = showRoot();
    embed(*root, controller("child"));
    root->presentViewController(controller("modal"), false);
    trace->clear();
    window->sendMemoryWarning();
    EXPECT_EQ(*trace, (Trace{"root.memoryWarning", "child.memoryWarning", "modal.memoryWarning"}));
}

TEST_F(ViewControllerTest, TitleFeedsNavigationAndTabItems) {
    auto page = controller("page");
    page->setTitle("直播");
    EXPECT_EQ(page->navigationItem().title(), "直播");
    EXPECT_EQ(page->tabBarItem().title, "直播");
}

}  // namespace
