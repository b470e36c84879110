#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/ViewControllerTrace.h"

using namespace ui;
using uitest::Trace;
using uitest::ViewControllerTrace;

namespace {

// A custom animation that only records what it was given; the test ends it.
class RecordedAnimation : public ViewControllerAnimatedTransitioning {
public:
    double transitionDuration(const ViewControllerContextTransitioning&) const override { return 0.5; }
    void animateTransition(const std::shared_ptr<ViewControllerContextTransitioning>& given) override {
        context = given;
        given->containerView()->addSubview(given->toViewController()->view());
    }
    std::shared_ptr<ViewControllerContextTransitioning> context;
};

class NavigationControllerTest : public ::testing::Test,
                                 public NavigationControllerDelegate,
                                 public TabBarControllerDelegate {
protected:
    void SetUp() override { foundation::Clock::useVirtual(); }
    void TearDown() override { foundation::RunLoop::main().resetForTesting(); }

    std::shared_ptr<ViewControllerTrace> controller(const std::string& name) {
        return std::make_shared<ViewControllerTrace>(name, trace);
    }
    void show(const std::shared_ptr<ViewController>& root) {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        trace->clear();
    }

    void didShowViewController(NavigationController&, ViewController& shown, bool animated) override {
        trace->push_back(std::string("delegate.didShow") + (animated ? " animated" : ""));
    }
    std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForOperation(NavigationController&,
                                                                                         NavigationOperation operation,
                                                                                         ViewController& from,
                                                                                         ViewController& to) override {
        if (!animation) return nullptr;
        asked.push_back(std::to_string(static_cast<int>(operation)) + " " + from.title() + ">" + to.title());
        return animation;
    }
    bool shouldSelectViewController(TabBarController&, ViewController& c) override { return &c != vetoed; }
    void didSelectViewController(TabBarController& tabs, ViewController&) override {
        trace->push_back("delegate.didSelect " + std::to_string(tabs.selectedIndex()));
    }

    std::shared_ptr<Trace> trace = std::make_shared<Trace>();
    std::shared_ptr<Window> window = make<Window>();
    ViewController* vetoed = nullptr;
    std::shared_ptr<RecordedAnimation> animation;
    std::vector<std::string> asked;
};

TEST_F(NavigationControllerTest, AnimatedPushAndPopGiveTheLifeCycleTrace) {
    auto a = controller("a");
    auto nav = std::make_shared<NavigationController>(a);
    nav->setDelegate(this);
    show(nav);
    auto b = controller("b");
    b->setTitle("详情");
    nav->pushViewController(b, true);
    EXPECT_EQ(*trace, (Trace{"b.willMove", "b.load", "a.willDisappear", "b.willAppear"}));
    EXPECT_EQ(b->navigationController(), nav.get());
    foundation::RunLoop::main().advance(ViewController::kTransitionDuration + 0.01);
    EXPECT_EQ(*trace, (Trace{"b.willMove", "b.load", "a.willDisappear", "b.willAppear", "a.didDisappear", "b.didAppear",
                             "b.didMove", "delegate.didShow animated"}));
    EXPECT_EQ(a->view()->superview(), nullptr) << "only the top view is in the tree";
    EXPECT_EQ(nav->navigationBar().topItem()->title(), "详情");

    trace->clear();
    EXPECT_EQ(nav->popViewController(false), b);
    EXPECT_EQ(*trace, (Trace{"b.willMove(nil)", "b.willDisappear", "a.willAppear", "b.didDisappear", "a.didAppear",
                             "b.didMove(nil)", "delegate.didShow"}));
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(nav->popViewController(false), nullptr) << "the root stays";
}

TEST_F(NavigationControllerTest, PopToRootSkipsHiddenControllersAndBarOffersBack) {
    auto root = controller("root");
    root->setTitle("返回");
    auto nav = std::make_shared<NavigationController>(root);
    show(nav);
    auto middle = controller("middle");
    auto top = controller("top");
    nav->pushViewController(middle, false);
    nav->pushViewController(top, false);
    EXPECT_EQ(nav->navigationBar().backButtonTitle(), "");
    middle->setTitle("中");
    EXPECT_EQ(nav->navigationBar().backButtonTitle(), "中");

    trace->clear();
    auto popped = nav->popToRootViewController(false);
    EXPECT_EQ(popped.size(), 2u);
    EXPECT_EQ(*trace, (Trace{"middle.willMove(nil)", "top.willMove(nil)", "top.willDisappear", "root.willAppear",
                             "top.didDisappear", "root.didAppear", "middle.didMove(nil)", "top.didMove(nil)"}));
    EXPECT_EQ(nav->childViewControllers().size(), 1u);

    nav->pushViewController(middle, false);
    nav->navigationBar().tapBackButton();
    foundation::RunLoop::main().advance(ViewController::kTransitionDuration + 0.01);
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(NavigationControllerTest, HiddenNavigationControllerChangesStackWithoutAppearance) {
    auto nav = std::make_shared<NavigationController>(controller("root"));
    nav->setNavigationBarHidden(true);
    nav->pushViewController(controller("next"), true);
    EXPECT_EQ(*trace, (Trace{"root.willMove", "root.didMove", "next.willMove", "next.didMove"}))
        << "off screen a push is immediate and silent";
    show(nav);
    EXPECT_TRUE(nav->navigationBar().isHidden());
    nav->setViewControllers({controller("only")});
    EXPECT_EQ(*trace, (Trace{"root.willMove(nil)", "next.willMove(nil)", "only.willMove", "only.load",
                             "next.willDisappear", "only.willAppear", "next.didDisappear", "only.didAppear",
                             "root.didMove(nil)", "next.didMove(nil)", "only.didMove"}));
}

TEST_F(NavigationControllerTest, PresentedNavigationControllerDismissedFromItsPage) {
    auto root = controller("root");
    show(root);
    auto page = controller("page");
    auto nav = std::make_shared<NavigationController>(page);
    root->presentViewController(nav, false);
    EXPECT_TRUE(page->isOnScreen());
    trace->clear();
    page->navigationController()->dismissViewController(false);
    EXPECT_EQ(*trace, (Trace{"page.willDisappear", "root.willAppear", "page.didDisappear", "root.didAppear"}));
}

TEST_F(NavigationControllerTest, TabsSwitchAppearanceAndAskTheDelegateOnTaps) {
    auto tabs = std::make_shared<TabBarController>();
    auto live = controller("live");
    auto news = controller("news");
    tabs->setViewControllers(
        {std::make_shared<NavigationController>(live), std::make_shared<NavigationController>(news)});
    tabs->setDelegate(this);
    show(tabs);
    EXPECT_TRUE(live->isOnScreen());
    EXPECT_FALSE(news->isViewLoaded());
    EXPECT_EQ(tabs->contentView(), tabs->view()->subviews().front());
    EXPECT_EQ(live->tabBarController(), tabs.get());

    tabs->tabBar().tapItem(1);
    EXPECT_EQ(*trace, (Trace{"live.willDisappear", "news.load", "news.willAppear", "live.didDisappear",
                             "news.didAppear", "delegate.didSelect 1"}));
    EXPECT_EQ(tabs->tabBar().selectedIndex(), 1u);

    trace->clear();
    vetoed = tabs->viewControllers()[0].get();
    tabs->tabBar().tapItem(0);
    EXPECT_TRUE(trace->empty());
    tabs->setSelectedIndex(0);
    EXPECT_EQ(trace->back(), "live.didAppear") << "selection by code does not ask the delegate";

    auto bar = make<TabBar>(Rect{0, 0, 90, 768});
    tabs->setTabBar(bar);
    EXPECT_EQ(tabs->view()->subviews()[1], bar);
    EXPECT_EQ(bar->frame(), (Rect{0, 0, 90, 768}));
    EXPECT_EQ(bar->items().size(), 2u);
}

// A container that embeds one child, when its view loads or as it is about
// to appear (as a paging page is placed on its first layout).
class Container : public ViewControllerTrace {
public:
    Container(std::shared_ptr<ViewController> child, bool embedOnAppear, std::shared_ptr<Trace> trace)
        : ViewControllerTrace("box", std::move(trace)), child_(std::move(child)), embedOnAppear_(embedOnAppear) {}
    void viewDidLoad() override {
        ViewControllerTrace::viewDidLoad();
        if (!embedOnAppear_) embed();
    }
    void viewWillAppear(bool animated) override {
        ViewControllerTrace::viewWillAppear(animated);
        if (embedOnAppear_ && !child_->parentViewController()) embed();
    }

private:
    void embed() {
        addChildViewController(child_);
        view()->addSubview(child_->view());
        child_->didMoveToParentViewController(this);
    }
    std::shared_ptr<ViewController> child_;
    bool embedOnAppear_;
};

TEST_F(NavigationControllerTest, PushedContainerForwardsAppearanceToItsChildOnceEach) {
    for (bool animated : {false, true}) {
        for (bool embedOnAppear : {false, true}) {
            SCOPED_TRACE(std::string(animated ? "animated" : "immediate") +
                         (embedOnAppear ? ", on appear" : ", on load"));
            trace->clear();
            auto nav = std::make_shared<NavigationController>(controller("a"));
            show(nav);
            auto child = controller("child");
            nav->pushViewController(std::make_shared<Container>(child, embedOnAppear, trace), animated);
            foundation::RunLoop::main().advance(ViewController::kTransitionDuration + 0.01);
            Trace embedding{"child.willMove", "child.load", "child.didMove"};
            Trace expected{"box.willMove", "box.load"};
            if (!embedOnAppear) expected.insert(expected.end(), embedding.begin(), embedding.end());
            expected.insert(expected.end(), {"a.willDisappear", "box.willAppear"});
            if (embedOnAppear)
                expected.insert(expected.end(), {"child.willMove", "child.load", "child.willAppear", "child.didMove"});
            else
                expected.push_back("child.willAppear");
            expected.insert(expected.end(), {"a.didDisappear", "box.didAppear", "child.didAppear", "box.didMove"});
            EXPECT_EQ(*trace, expected);
            EXPECT_EQ(child->appearanceState(), AppearanceState::Appeared);

            trace->clear();
            nav->popViewController(animated);
            foundation::RunLoop::main().advance(ViewController::kTransitionDuration + 0.01);
            EXPECT_EQ(*trace, (Trace{"box.willMove(nil)", "box.willDisappear", "child.willDisappear", "a.willAppear",
                                     "box.didDisappear", "child.didDisappear", "a.didAppear", "box.didMove(nil)"}));
        }
    }
}

}  // namespace

namespace {

// An animated push or pop with a delegate's animation ends when the
// animation says so, not after the standard time; the arriving view starts
// where the animation put it and ends filling the navigation view.
TEST_F(NavigationControllerTest, CustomAnimationEndsTheTransitionWhenItCompletes) {
    auto a = controller("a");
    a->setTitle("a");
    auto nav = std::make_shared<NavigationController>(a);
    nav->setDelegate(this);
    show(nav);
    animation = std::make_shared<RecordedAnimation>();
    auto b = controller("b");
    b->setTitle("b");
    b->view()->setFrame({10, 20, 30, 40});
    nav->pushViewController(b, true);
    EXPECT_EQ(asked, std::vector<std::string>{"1 a>b"});
    ASSERT_TRUE(animation->context);
    EXPECT_EQ(animation->context->fromViewController(), a);
    EXPECT_EQ(animation->context->finalFrameForViewController(*b), nav->view()->bounds());
    foundation::RunLoop::main().advance(ViewController::kTransitionDuration + 0.5);
    EXPECT_TRUE(nav->isInTransition()) << "the standard time does not end a custom animation";
    EXPECT_EQ(b->appearanceState(), AppearanceState::Appearing);

    animation->context->completeTransition(true);
    EXPECT_FALSE(nav->isInTransition());
    EXPECT_EQ(b->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(b->view()->superview(), nav->view().get());
    EXPECT_EQ(b->view()->frame(), nav->view()->bounds());
    EXPECT_EQ(trace->back(), "delegate.didShow animated");

    // A late second completion does not touch the next transition.
    auto first = animation->context;
    nav->popViewController(true);
    EXPECT_EQ(asked.back(), "2 b>a");
    first->completeTransition(true);
    EXPECT_TRUE(nav->isInTransition());
    animation->context->completeTransition(true);
    EXPECT_FALSE(nav->isInTransition());
    EXPECT_EQ(nav->topViewController(), a);

    // Without animation nobody is asked.
    nav->pushViewController(controller("c"), false);
    EXPECT_EQ(asked.size(), 2u);
}

}  // namespace
