#include <gtest/gtest.h>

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
    View::animate(0.35, 0.1, AnimationOption::CurveEaseOut, [&] { v->setAlpha(0); },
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
    View::animateWithSpring(0.5, 0, 0.8, 0, 0, [] {}, [&](bool) { order.push_back("spring"); });
    View::animate(0, [] {}, [&](bool) { order.push_back("instant"); });
    View::performWithoutAnimation([&] {
        EXPECT_FALSE(View::areAnimationsEnabled());
        View::animate(2, [] {}, [&](bool) { order.push_back("unanimated"); });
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
    View::animate(1, 0, AnimationOption::Repeat, [] {}, [&](bool) { done = true; });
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
    EXPECT_FALSE(v->layer().positionAnimation) << "setting the same place animates nothing";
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

}  // namespace
}  // namespace ui
