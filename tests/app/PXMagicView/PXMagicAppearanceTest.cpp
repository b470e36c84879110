#include "tests/app/PXMagicView/MagicTestSupport.h"

#include "Classes/Helpers/PXMagicView/PXMagicReuseProtocal.h"
#include "Classes/Helpers/PXMagicView/ViewControllerMagic.h"

namespace magictest {
namespace {

// A host on screen in a window, with five titles and page 0 current.
class MagicAppearanceTest : public MagicTest {
protected:
    void SetUp() override {
        MagicTest::SetUp();
        host = std::make_shared<TraceMagicController>(trace);
        magic = host->magicView();
        host->loadViewIfNeeded();
        magic->reloadData();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        loop.advance(0);
    }

    void tapTitle(size_t index) {
        auto item = magic->categoryItemWithIndex(index);
        ASSERT_TRUE(item) << "no title item on screen for " << index;
        item->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    }
    size_t currentPageIndex() const {
        auto page = std::dynamic_pointer_cast<TracePage>(host->currentViewController());
        return page ? page->index : SIZE_MAX;
    }

    std::shared_ptr<Trace> trace = std::make_shared<Trace>();
    std::shared_ptr<TraceMagicController> host;
    std::shared_ptr<PXMagicView> magic;
    std::shared_ptr<ui::Window> window;
};

TEST_F(MagicAppearanceTest, FirstPageGetsItsPairAtReloadAndAgainWhenTheHostAppears) {
    EXPECT_EQ(pageCalls(*trace), (Trace{"p0.willAppear", "p0.didAppear", "p0.willAppear", "p0.didAppear"}));
    EXPECT_TRUE(host->magicHasAppeared());
    EXPECT_EQ(currentPageIndex(), 0u);
    EXPECT_EQ(magic->viewControllers().size(), 1u);
}

TEST_F(MagicAppearanceTest, AdjacentTapSendsWillCallsFirstAndDidCallsWhenTheAnimationEnds) {
    trace->clear();
    tapTitle(1);
    EXPECT_EQ(*trace, (Trace{"delegate.didSelected 1", "p0.willDisappear", "p1.willAppear"}));
    trace->clear();
    loop.advance(PXMagicView::kSwitchDuration);
    EXPECT_EQ(*trace, (Trace{"delegate.didDisappeare 0", "delegate.didAppeare 1", "p0.didDisappear", "p1.didAppear"}));
    EXPECT_EQ(host->currentPage(), 1u);
    EXPECT_EQ(currentPageIndex(), 1u);
    EXPECT_EQ(magic->switchEvent(), PXSwitchEventClick);
}

TEST_F(MagicAppearanceTest, FarJumpAnnouncesTheTargetAtOnceAndClearsTheCurrentPageMeanwhile) {
    trace->clear();
    tapTitle(3);
    EXPECT_EQ(pageCalls(*trace), (Trace{"p0.willDisappear", "p3.willAppear", "p0.didDisappear"}));
    EXPECT_EQ(host->currentViewController(), nullptr);
    // Only the last page width is animated.
    EXPECT_EQ(magic->contentView()->contentOffset().x, 3 * 1024);
    trace->clear();
    loop.advance(PXMagicView::kSwitchDuration);
    EXPECT_EQ(pageCalls(*trace), (Trace{"p3.didAppear"}));
    EXPECT_EQ(currentPageIndex(), 3u);
    EXPECT_EQ(host->currentPage(), 3u);
}

TEST_F(MagicAppearanceTest, DragThatTurnsBackUndoesTheIncomingPage) {
    trace->clear();
    auto& pages = *magic->contentView();
    pages.beginDragging();
    pages.dragBy({-100, 0});
    EXPECT_EQ(pageCalls(*trace), (Trace{"p0.willDisappear", "p1.willAppear"}));
    pages.dragBy({60, 0});
    pages.endDragging();
    loop.advance(1);
    EXPECT_EQ(pageCalls(*trace), (Trace{"p0.willDisappear", "p1.willAppear", "p1.willDisappear", "p0.willAppear",
                                        "p1.didDisappear", "p0.didAppear"}));
    EXPECT_EQ(pages.contentOffset().x, 0);
    EXPECT_EQ(currentPageIndex(), 0u);
}

TEST_F(MagicAppearanceTest, DragThatTurnsThePageCompletesBothPairs) {
    trace->clear();
    auto& pages = *magic->contentView();
    pages.beginDragging();
    pages.dragBy({-700, 0});
    pages.endDragging({-1000, 0});
    loop.advance(1);
    EXPECT_EQ(pageCalls(*trace), (Trace{"p0.willDisappear", "p1.willAppear", "p0.didDisappear", "p1.didAppear"}));
    EXPECT_EQ(currentPageIndex(), 1u);
    EXPECT_EQ(magic->switchEvent(), PXSwitchEventScroll);
    EXPECT_EQ(magic->categoryBar()->selectedItem(), magic->categoryItemWithIndex(1));
}

TEST_F(MagicAppearanceTest, ReloadWithFewerPagesReturnsToTheFirstPage) {
    magic->switchToPage(3, false);
    loop.advance(1);
    ASSERT_EQ(currentPageIndex(), 3u);
    trace->clear();
    host->titles = {"新闻", "NBA"};
    magic->reloadData();
    EXPECT_EQ(*trace, (Trace{"delegate.didDisappeare 3", "p3.willDisappear", "p3.didDisappear", "delegate.didAppeare 0",
                             "p0.willAppear", "p0.didAppear"}));
    EXPECT_EQ(magic->currentIndex(), 0);
    EXPECT_EQ(host->currentPage(), 0u);
    EXPECT_EQ(currentPageIndex(), 0u);
    EXPECT_EQ(magic->contentView()->contentSize().width, 2 * 1024);
}

TEST_F(MagicAppearanceTest, OnlyTheCurrentPageFollowsTheHostOffScreen) {
    auto& pages = *magic->contentView();
    pages.beginDragging();
    pages.dragBy({-100, 0});  // page 1 placed and announced, page 0 still current
    trace->clear();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    EXPECT_EQ(pageCalls(*trace), (Trace{"p0.willDisappear", "p0.didDisappear"}));
    EXPECT_FALSE(host->magicHasAppeared());
}

TEST_F(MagicAppearanceTest, PageChangesWhileTheHostIsAwaySendNothing) {
    window->setRootViewController(std::make_shared<ui::ViewController>());
    trace->clear();
    tapTitle(1);
    loop.advance(1);
    magic->switchToPage(4, true);
    loop.advance(1);
    EXPECT_EQ(pageCalls(*trace), Trace{});
    EXPECT_EQ(currentPageIndex(), 4u);
    // The page that became current follows the host's next appearance.
    window->setRootViewController(host);
    EXPECT_EQ(pageCalls(*trace), (Trace{"p4.willAppear", "p4.didAppear"}));
}

TEST_F(MagicAppearanceTest, TapsOnTheSelectedTitleOrWithSwitchingOffChangeNothing) {
    trace->clear();
    tapTitle(0);
    EXPECT_EQ(*trace, (Trace{"delegate.didSelected 0"}));
    magic->setSwitchEnabled(false);
    tapTitle(2);
    loop.advance(1);
    EXPECT_EQ(*trace, (Trace{"delegate.didSelected 0"}));
    EXPECT_FALSE(magic->contentView()->isScrollEnabled());
}

TEST_F(MagicAppearanceTest, SwitchToPageIgnoresTheCurrentPageAndIndexesPastTheEnd) {
    trace->clear();
    magic->switchToPage(0, true);
    magic->switchToPage(5, true);
    loop.advance(1);
    EXPECT_EQ(*trace, Trace{});
    EXPECT_EQ(magic->currentIndex(), 0);
}

// A host that lets the platform forward its appearance itself.
class AutomaticHost : public TraceMagicController {
public:
    using TraceMagicController::TraceMagicController;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return true; }
};

TEST_F(MagicTest, HostThatForwardsAutomaticallyGetsNoCallsFromTheContainer) {
    auto trace = std::make_shared<Trace>();
    auto host = std::make_shared<AutomaticHost>(trace);
    auto magic = host->magicView();
    magic->reloadData();
    magic->switchToPage(1, true);
    loop.advance(1);
    EXPECT_EQ(*trace, (Trace{"delegate.didAppeare 0", "delegate.didDisappeare 0", "delegate.didAppeare 1"}));
}

TEST(MagicControllerTest, IsTheNearestHostAboveTheController) {
    auto outer = std::make_shared<ui::ViewController>();
    auto host = std::make_shared<PXMagicViewController>();
    auto page = std::make_shared<ui::ViewController>();
    auto inner = std::make_shared<ui::ViewController>();
    outer->addChildViewController(host);
    host->addChildViewController(page);
    page->addChildViewController(inner);
    EXPECT_EQ(ViewControllerMagic::magicController(*page), host.get());
    EXPECT_EQ(ViewControllerMagic::magicController(*inner), host.get());
    // The search starts with the parent, so a host does not find itself.
    EXPECT_EQ(ViewControllerMagic::magicController(*host), nullptr);
    EXPECT_EQ(ViewControllerMagic::magicController(*outer), nullptr);
}

TEST(MagicControllerTest, ControllersOutsideAHostKeepThePlatformsCalls) {
    auto trace = std::make_shared<Trace>();
    auto parent = std::make_shared<ui::ViewController>();
    auto child = std::make_shared<TracePage>(trace);
    PXMagicViewController host;  // appearance forwarding is installed by now
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent.get());
    parent->beginAppearanceTransition(true, false);
    parent->endAppearanceTransition();
    EXPECT_EQ(*trace, (Trace{"p0.willAppear", "p0.didAppear"}));
}

}  // namespace
}  // namespace magictest

namespace magictest {
namespace {

class ReusablePage : public ui::ViewController, public PXMagicReuseProtocal {
public:
    int prepared = 0;
    void magicPrepareForReuse() override { ++prepared; }
};

// Titles "a" and "b"; every page is a ReusablePage taken from the cache when one is idle.
class ReusableSource : public PXMagicViewDataSource {
public:
    std::vector<std::string> categoryNamesForMagicView(PXMagicView&) override { return {"a", "b"}; }
    std::shared_ptr<ui::Button> magicViewCategoryItemForIndex(PXMagicView&, size_t) override {
        return ui::make<ui::Button>();
    }
    std::shared_ptr<ui::ViewController> magicViewViewControllerForIndex(PXMagicView& view, size_t) override {
        auto page = view.dequeueReusableViewControllerWithIdentifier("page");
        return page ? page : std::make_shared<ReusablePage>();
    }
};

TEST_F(MagicTest, PageTakenFromTheCacheIsPreparedForReuseFirst) {
    ReusableSource source;
    auto magic = ui::make<PXMagicView>(ui::Rect{0, 0, 400, 300});
    magic->setDataSource(&source);
    magic->reloadData();
    auto first = std::dynamic_pointer_cast<ReusablePage>(magic->viewControllerWithIndex(0));
    ASSERT_TRUE(first);
    magic->switchToPage(1, false);
    magic->contentView()->layoutIfNeeded();  // page 0 leaves the screen for the cache
    EXPECT_EQ(first->prepared, 0);
    magic->switchToPage(0, false);
    EXPECT_EQ(magic->viewControllerWithIndex(0), first);
    EXPECT_EQ(first->prepared, 1);
    magic->setDataSource(nullptr);
}

}  // namespace
}  // namespace magictest
