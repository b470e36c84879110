#include <gtest/gtest.h>

#include "platform/ui/Animator.h"
#include "platform/ui/View.h"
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

}  // namespace
}  // namespace ui
