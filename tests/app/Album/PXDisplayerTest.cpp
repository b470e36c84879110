#include <gtest/gtest.h>

#include <set>

#include "Classes/Album/PXDisplayer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"

namespace {

using foundation::RunLoop;

class Pages : public PXDisplayerDataSource, public PXDisplayerDelegate {
public:
    explicit Pages(int count) : count(count) {}
    int numberOfImagesInDisplayer(PXDisplayer&) override { return count; }
    void displayerLoadImage(PXDisplayer&, ui::ImageView& view, int index) override {
        loads.push_back(index);
        views.insert(&view);
    }
    void displayerDidDisplayImageAtIndex(PXDisplayer&, int index) override { shown.push_back(index); }
    int count;
    std::vector<int> loads;
    std::vector<int> shown;
    std::set<ui::ImageView*> views;
};

class PXDisplayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        foundation::Clock::useVirtual();
    }
    std::shared_ptr<PXDisplayer> carousel(const std::shared_ptr<Pages>& pages) {
        auto displayer = PXDisplayer::create({0, 0, 400, 300});
        displayer->dataSource = pages;
        displayer->delegate = pages;
        return displayer;
    }
    void scrollTo(PXDisplayer& displayer, int page) {
        displayer.scrollView()->setContentOffset({400.0 * page, 0});
        displayer.scrollView()->layoutIfNeeded();
    }
};

TEST_F(PXDisplayerTest, AHundredPagesShareThreeImageViews) {
    auto pages = std::make_shared<Pages>(100);
    auto displayer = carousel(pages);
    displayer->shouldAutoSwitch = false;
    displayer->reloadImages();
    for (int page = 1; page < 100; ++page) scrollTo(*displayer, page);
    EXPECT_EQ(displayer->currentPage(), 99);
    EXPECT_EQ(pages->loads.size(), 100u) << "each page asked for once as it came";
    EXPECT_LE(pages->views.size(), 3u);
    EXPECT_EQ(displayer->scrollView()->imageList().size(), 3u);
    EXPECT_EQ(pages->shown.back(), 99);
    EXPECT_FALSE(displayer->pageControl()->isHidden());
}

TEST_F(PXDisplayerTest, OnePageNeitherScrollsNorShowsDotsNorSwitches) {
    auto pages = std::make_shared<Pages>(1);
    auto displayer = carousel(pages);
    auto window = std::make_shared<ui::Window>();
    window->addSubview(displayer);
    displayer->reloadImages();
    EXPECT_FALSE(displayer->scrollView()->isScrollEnabled());
    EXPECT_TRUE(displayer->pageControl()->isHidden());
    EXPECT_EQ(displayer->state(), PXDisplayer::kStopped);

    pages->count = 0;
    displayer->reloadImages();
    EXPECT_TRUE(displayer->scrollView()->isScrollEnabled()) << "only exactly one page turns scrolling off";
    EXPECT_TRUE(displayer->pageControl()->isHidden());
}

// The automatic switch moves on while the carousel is on screen, wraps to
// the first page, and stops for good once the carousel leaves its window.
TEST_F(PXDisplayerTest, AutomaticSwitchWrapsAndStopsWhenTheViewGoesAway) {
    auto pages = std::make_shared<Pages>(3);
    auto displayer = carousel(pages);
    displayer->timeInterval = 3;
    auto window = std::make_shared<ui::Window>();
    window->addSubview(displayer);
    displayer->reloadImages();
    EXPECT_EQ(displayer->state(), PXDisplayer::kScheduled);
    for (int expected : {1, 2, 0}) {
        RunLoop::main().advance(3.5);
        EXPECT_EQ(displayer->currentPage(), expected);
    }
    displayer->removeFromSuperview();
    EXPECT_EQ(displayer->state(), PXDisplayer::kStopped);
    RunLoop::main().advance(10);
    EXPECT_EQ(displayer->currentPage(), 0);
}

}  // namespace
