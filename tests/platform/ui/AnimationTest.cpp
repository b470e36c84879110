#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/Animator.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace ui {
namespace {

using AnimationTest = VirtualClockTest;

TEST_F(AnimationTest, AppliesAtOnceAndCompletesAfterDelayPlusDuration) {
    auto v = make<View>(Rect{0, 0, 10, 10});
    int done = 0;
    bool finished = false;
    View::animate(
        0.35, 0.1, AnimationOption::CurveEaseOut, [&] { v->setAlpha(0); },
        [&](bool f) {
            ++done;
            finished = f;
        });
    EXPECT_EQ(v->alpha(), 0);
    loop.advance(0.44);
    EXPECT_EQ(done, 0);
    loop.advance(0.02);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(finished);
    loop.advance(5);
    EXPECT_EQ(done, 1);
}

TEST_F(AnimationTest, SpringZeroDurationAndDisabledAnimations) {
    std::vector<std::string> order;
    View::animateWithSpring(
        0.5, 0, 0.8, 0, 0, [] {}, [&](bool) { order.push_back("spring"); });
    View::animate(
        0, [] {}, [&](bool) { order.push_back("instant"); });
    View::performWithoutAnimation([&] {
        EXPECT_FALSE(View::areAnimationsEnabled());
        View::animate(
            2, [] {}, [&](bool) { order.push_back("unanimated"); });
    });
    EXPECT_TRUE(View::areAnimationsEnabled());
    EXPECT_TRUE(order.empty());  // completions never run inside the call
    loop.advance(0);
    EXPECT_EQ(order, (std::vector<std::string>{"instant", "unanimated"}));
    loop.advance(0.5);
    EXPECT_EQ(order.back(), "spring");
    EXPECT_EQ(Animator::pendingCompletions(), 0u);
}

TEST_F(AnimationTest, RepeatingAnimationNeverCompletes) {
    bool done = false;
    View::animate(
        1, 0, AnimationOption::Repeat, [] {}, [&](bool) { done = true; });
    loop.advance(10);
    EXPECT_FALSE(done);
}

TEST_F(AnimationTest, AnimatedMoveShowsOnItsWayAlongTheCurve) {
    struct Case {
        unsigned curve;
        double at;         // seconds after the call; the move starts after a 0.5 s delay and takes 2 s
        double low, high;  // where the left edge shows
    } cases[] = {
        {AnimationOption::CurveLinear, 0.25, 0, 0},     {AnimationOption::CurveLinear, 1.0, 25, 25},
        {AnimationOption::CurveLinear, 2.0, 75, 75},    {AnimationOption::CurveEaseInOut, 1.0, 5, 20},
        {AnimationOption::CurveEaseInOut, 1.5, 50, 50}, {AnimationOption::CurveEaseIn, 1.5, 20, 45},
        {AnimationOption::CurveEaseOut, 1.5, 55, 80},   {AnimationOption::CurveEaseInOut, 2.5, 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "curve " << (c.curve >> 16) << " at " << c.at);
        loop.resetForTesting();
        auto v = make<View>(Rect{0, 5, 10, 10});
        View::animate(2, 0.5, c.curve, [&] { v->setFrame({100, 5, 10, 10}); });
        EXPECT_EQ(v->frame().origin.x, 100) << "the model is final at once";
        loop.advance(c.at);
        const Rect shown = v->presentationFrame();
        EXPECT_GE(shown.origin.x, c.low - 1e-9);
        EXPECT_LE(shown.origin.x, c.high + 1e-9);
        EXPECT_EQ(shown.origin.y, 5);
        EXPECT_EQ(shown.size, (Size{10, 10}));
    }
}

TEST_F(AnimationTest, MoveRetargetsFromWhereItShowsAndStopsWhenAnimationsAreRemoved) {
    auto v = make<View>(Rect{0, 0, 10, 10});
    View::animate(2, 0, AnimationOption::CurveLinear, [&] { v->setCenter({105, 5}); });
    loop.advance(1);
    EXPECT_DOUBLE_EQ(v->presentationCenter().x, 55);
    View::animate(1, 0, AnimationOption::CurveLinear, [&] { v->setCenter({5, 5}); });
    EXPECT_DOUBLE_EQ(v->presentationCenter().x, 55) << "a new move starts where the view shows";
    loop.advance(0.5);
    EXPECT_DOUBLE_EQ(v->presentationCenter().x, 30);
    v->layer().removeAllAnimations();
    EXPECT_EQ(v->presentationCenter(), v->center());

    View::animate(2, 0, AnimationOption::CurveLinear, [&] { v->setCenter({105, 5}); });
    loop.advance(1);
    v->setCenter({205, 5});
    EXPECT_EQ(v->presentationCenter(), (Point{205, 5})) << "a move without animation lands at once";
    View::animate(2, 0, AnimationOption::CurveLinear, [&] { v->setCenter({205, 5}); });
    EXPECT_FALSE(v->layer().positionAnimation()) << "setting the same place animates nothing";
}

TEST_F(AnimationTest, DrawingShowsAMovingViewWhereItIsNow) {
    auto root = make<View>(Rect{0, 0, 100, 20});
    root->setBackgroundColor(Color::whiteColor());
    auto box = make<View>(Rect{0, 5, 10, 10});
    box->setBackgroundColor(Color::redColor());
    root->addSubview(box);
    View::animate(2, 0, AnimationOption::CurveLinear, [&] { box->setFrame({90, 5, 10, 10}); });
    loop.advance(1);
    Bitmap picture = *ViewRenderer::imageOfView(*root, {})->bitmap();
    const Rgba red{255, 0, 0, 255};
    EXPECT_EQ(picture.pixelAt(50, 10), red) << "half way";
    EXPECT_NE(picture.pixelAt(95, 10), red) << "not yet at its model place";
    EXPECT_NE(picture.pixelAt(5, 10), red);
}

// A spring starts at 0 and ends exactly at 1; a low damping ratio swings
// past the end on its way, a ratio of 1 never does.
TEST_F(AnimationTest, SpringTimingOvershootsOnlyBelowCriticalDamping) {
    struct Case {
        SpringTiming spring;
        bool overshoots;
    } cases[] = {{{0.5, 5.0}, true}, {{0.5, 0}, true}, {{0.6, 4.0}, true}, {{1.0, 0}, false}, {{1.0, 5.0}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "damping " << c.spring.damping << " velocity " << c.spring.initialVelocity);
        EXPECT_EQ(Animator::springTiming(c.spring, 1.0, 0), 0);
        EXPECT_EQ(Animator::springTiming(c.spring, 1.0, 1), 1);
        double highest = 0, previous = 0;
        bool monotonic = true;
        for (int i = 1; i < 100; ++i) {
            const double shown = Animator::springTiming(c.spring, 1.0, i / 100.0);
            highest = std::max(highest, shown);
            monotonic = monotonic && shown >= previous - 1e-12;
            previous = shown;
        }
        EXPECT_EQ(highest > 1.001, c.overshoots);
        if (!c.overshoots) {
            EXPECT_TRUE(monotonic);
        }
        EXPECT_NEAR(Animator::springTiming(c.spring, 1.0, 0.99), 1, 0.01) << "settled by the end";
    }
}

TEST_F(AnimationTest, SpringMoveSwingsPastItsPlaceAndLands) {
    auto v = make<View>(Rect{0, 0, 10, 10});
    int done = 0;
    View::animateWithSpring(
        1.0, 0, 0.5, 0, AnimationOption::CurveEaseIn,
        [&] {
            v->setCenter({105, 5});
        },
        [&](bool) { ++done; });
    double furthest = 0;
    for (int i = 0; i < 20; ++i) {
        loop.advance(0.05);
        furthest = std::max(furthest, v->presentationCenter().x);
    }
    EXPECT_GT(furthest, 110) << "a damping of 0.5 swings well past the place";
    EXPECT_EQ(v->presentationCenter(), (Point{105, 5}));
    EXPECT_EQ(done, 1);

    View::animate(1.0, 0, AnimationOption::CurveLinear, [&] { v->setCenter({5, 5}); });
    loop.advance(0.5);
    EXPECT_DOUBLE_EQ(v->presentationCenter().x, 55) << "a plain block after it follows its curve again";
}

// A keyframe group shows its path, scale and opacity over time without
// touching the model; its end is reported once, unless it was removed or
// replaced first.
TEST_F(AnimationTest, KeyframeGroupShowsPathScaleAndOpacityThenReportsItsEnd) {
    auto root = make<View>(Rect{0, 0, 200, 200});
    auto v = make<View>(Rect{90, 190, 20, 20});
    root->addSubview(v);
    int finished = 0;
    AnimationGroup group;
    group.duration = 2.0;
    group.options = AnimationOption::CurveLinear;
    group.position = AnimationGroup::Path{{100, 200}, {100, 150}, {100, 100}, {100, 0}};
    group.scale = AnimationGroup::Ramp{0, 1, 0, 0.4};
    group.opacity = AnimationGroup::Ramp{1, 0.01, 1.0, 1.0};
    group.didFinish = [&] { ++finished; };
    v->addAnimation("group", group);

    EXPECT_EQ(v->presentationCenter(), (Point{100, 200}));
    EXPECT_FALSE(v->presentationTransform().isInvertible()) << "grows from nothing";
    EXPECT_EQ(v->center(), (Point{100, 200})) << "the model stays";
    loop.advance(0.2);
    EXPECT_NEAR(v->presentationTransform().a, 0.5, 1e-9);
    EXPECT_NEAR(v->presentationCenter().y, 180, 1e-6) << "even speed along a straight path";
    EXPECT_EQ(v->presentationAlpha(), 1);
    loop.advance(1.3);
    EXPECT_NEAR(v->presentationCenter().y, 50, 1e-6);
    EXPECT_EQ(v->presentationTransform().a, 1);
    EXPECT_NEAR(v->presentationAlpha(), 1 - 0.99 / 2, 1e-9) << "half way through its fade";
    EXPECT_EQ(finished, 0);
    loop.advance(0.5);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(v->presentationCenter(), (Point{100, 0})) << "holds its last values";
    EXPECT_NEAR(v->presentationAlpha(), 0.01, 1e-12);
    auto picture = ViewRenderer::imageOfView(*root, {});
    EXPECT_TRUE(picture);

    v->addAnimation("group", group);
    v->layer().removeAllAnimations();
    EXPECT_EQ(v->presentationCenter(), v->center());
    loop.advance(3);
    EXPECT_EQ(finished, 1) << "a removed group reports nothing";
    v->addAnimation("group", group);
    loop.advance(1);
    v->addAnimation("group", group);
    loop.advance(1.5);
    EXPECT_EQ(finished, 1) << "a replaced group reports nothing";
    loop.advance(0.5);
    EXPECT_EQ(finished, 2);
}

// A curved path is walked at even speed: equal times cover equal lengths
// even where the control points bunch the curve's parameter.
TEST_F(AnimationTest, CurvedPathIsPacedByLength) {
    const AnimationGroup::Path path{{0, 0}, {0, 0}, {0, 0}, {300, 0}};
    EXPECT_NEAR(Animator::pathPoint(path, 0.5).x, 150, 0.5);
    EXPECT_NEAR(Animator::pathPoint(path, 0.1).x, 30, 0.5);
    EXPECT_EQ(Animator::pathPoint(path, 1).x, 300);
    const AnimationGroup::Path bent{{0, 0}, {100, -100}, {200, 100}, {300, 0}};
    const Point quarter = Animator::pathPoint(bent, 0.25), middle = Animator::pathPoint(bent, 0.5);
    EXPECT_NEAR(middle.x, 150, 0.5) << "a symmetric curve is half walked at its middle";
    EXPECT_LT(quarter.y, 0) << "the walk follows the bend";
}

}  // namespace
}  // namespace ui
