#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ScrollView.h"

using namespace ui;

namespace {

class Recorder : public ScrollViewDelegate {
public:
    std::vector<std::string> calls;
    int scrolls = 0;
    std::optional<Point> forcedTarget;

    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
    void scrollViewWillEndDragging(ScrollView&, Point, Point& target) override {
        calls.push_back("willEndDragging");
        if (forcedTarget) target = *forcedTarget;
    }
    void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override {
        calls.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
        EXPECT_FALSE(s.isDragging());
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("didEndScrollingAnimation"); }
};

class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        pages->setContentSize({3000, 500});
        pages->setPagingEnabled(true);
        pages->setDelegate(&recorder);
    }
    void TearDown() override { foundation::RunLoop::main().resetForTesting(); }
    void settle() { foundation::RunLoop::main().advance(3); }

    Recorder recorder;
    std::shared_ptr<ScrollView> pages = make<ScrollView>(Rect{0, 0, 1000, 500});
};

TEST_F(ScrollViewTest, PagingReleaseSettlesOnAPage) {
    struct Case {
        double drag;
        double velocity;
        double page;
    } cases[] = {
        {-400, 0, 0},       // less than half a page, slow: back
        {-600, 0, 1},       // past half: next page
        {-200, -800, 1},    // short flick forward
        {-1800, -2000, 1},  // at most one page per drag
        {300, 0, 0},        // pulled past the start: springs back
    };
    for (auto& c : cases) {
        pages->setContentOffset({0, 0});
        recorder.calls.clear();
        pages->simulateDrag({c.drag, 0}, {c.velocity, 0});
        EXPECT_FALSE(pages->isTracking());
        settle();
        EXPECT_EQ(pages->contentOffset(), (Point{c.page * 1000, 0})) << "drag " << c.drag;
        EXPECT_FALSE(pages->isDecelerating());
    }
}

TEST_F(ScrollViewTest, DragCallbacksComeInOrderAndDecelerationRunsOnTheClock) {
    pages->beginDragging();
    EXPECT_TRUE(pages->isTracking());
    pages->dragBy({-700, 0});
    EXPECT_TRUE(pages->isDragging());
    EXPECT_EQ(pages->contentOffset().x, 700);
    pages->endDragging();
    EXPECT_TRUE(pages->isDecelerating());
    int scrollsAtRelease = recorder.scrolls;
    foundation::RunLoop::main().advance(ScrollView::kPagingDuration / 2);
    EXPECT_GT(pages->contentOffset().x, 700);
    EXPECT_LT(pages->contentOffset().x, 1000);
    settle();
    EXPECT_GT(recorder.scrolls, scrollsAtRelease + 5);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"willBeginDragging", "willEndDragging", "didEndDragging decelerate",
                                        "willBeginDecelerating", "didEndDecelerating"}));
}

TEST_F(ScrollViewTest, DelegateMovesTheTargetAndReleaseAtRestDoesNotDecelerate) {
    recorder.forcedTarget = Point{2000, 0};
    pages->simulateDrag({-100, 0});
    settle();
    EXPECT_EQ(pages->contentOffset().x, 2000);

    recorder.calls.clear();
    recorder.forcedTarget.reset();
    pages->simulateDrag({0, 0});
    EXPECT_EQ(recorder.calls.back(), "didEndDragging");
}

TEST_F(ScrollViewTest, EdgesBounceAtHalfSpeedOrStopWithoutBouncing) {
    pages->beginDragging();
    pages->dragBy({200, 0});
    EXPECT_EQ(pages->contentOffset().x, -100);
    pages->dragBy({-300, 0});
    EXPECT_EQ(pages->contentOffset().x, 100) << "coming back in moves at full speed again";
    pages->endDragging();
    settle();

    pages->setBounces(false);
    pages->setContentOffset({0, 0});
    pages->simulateDrag({200, 300});
    EXPECT_EQ(pages->contentOffset(), (Point{0, 0})) << "no vertical scrolling: content is not taller";
    pages->setScrollEnabled(false);
    pages->simulateDrag({-500, 0});
    EXPECT_EQ(pages->contentOffset().x, 0);
}

TEST_F(ScrollViewTest, AnimatedOffsetStepsToTheTargetAndReportsItsEnd) {
    pages->setContentOffset({2000, 0}, true);
    EXPECT_EQ(pages->contentOffset().x, 0);
    foundation::RunLoop::main().advance(ScrollView::kAnimationDuration / 2);
    EXPECT_GT(pages->contentOffset().x, 500);
    EXPECT_LT(pages->contentOffset().x, 1500);
    foundation::RunLoop::main().advance(ScrollView::kAnimationDuration);
    EXPECT_EQ(pages->contentOffset().x, 2000);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"didEndScrollingAnimation"}));

    pages->setContentInset({10, 20, 30, 40});
    EXPECT_EQ(pages->minimumContentOffset(), (Point{-20, -10}));
    EXPECT_EQ(pages->maximumContentOffset(), (Point{2040, 30}));
    pages->scrollRectToVisible({100, 0, 50, 50}, false);
    EXPECT_EQ(pages->contentOffset().x, 100);
}

TEST_F(ScrollViewTest, FreeReleaseDeceleratesWithinTheContent) {
    pages->setPagingEnabled(false);
    pages->simulateDrag({-100, 0}, {-1000, 0});
    settle();
    EXPECT_DOUBLE_EQ(pages->contentOffset().x, 100 + 1000 * ScrollView::kDecelerationReach);
    pages->simulateDrag({-100, 0}, {-100000, 0});
    settle();
    EXPECT_EQ(pages->contentOffset().x, 2000);
}

}  // namespace
