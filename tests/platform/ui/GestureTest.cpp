#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSimulator.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace ui {
namespace {

class GestureTest : public VirtualClockTest {
protected:
    std::shared_ptr<View> root = make<View>(Rect{0, 0, 1024, 768});
    std::shared_ptr<View> pad = make<View>(Rect{100, 100, 400, 400});
    TouchSimulator finger{root};
    std::vector<std::string> log;

    void SetUp() override {
        VirtualClockTest::SetUp();
        root->addSubview(pad);
    }

    template <typename R>
    std::shared_ptr<R> attach(const std::string& name) {
        auto recognizer = make<R>([this, name](GestureRecognizer& r) {
            static const char* states[] = {"possible", "began", "changed", "ended", "cancelled", "failed"};
            log.push_back(name + ":" + states[static_cast<int>(r.state())]);
        });
        pad->addGestureRecognizer(recognizer);
        return recognizer;
    }
};

TEST_F(GestureTest, ButtonTapCallsItsTargetOnce) {
    auto button = make<Button>(Rect{10, 10, 100, 40});
    pad->addSubview(button);
    int taps = 0, downs = 0;
    button->addTarget(
        this, [&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    button->addTarget(
        this, [&](Control&) { ++downs; }, ControlEvent::TouchDown);
    ASSERT_TRUE(finger.tap({150, 130}));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_FALSE(button->isHighlighted());

    // Dragged far away before lifting: touch-up-outside, no action.
    finger.drag({150, 130}, {900, 700});
    EXPECT_EQ(taps, 1);
    // Disabled: nothing.
    button->setEnabled(false);
    finger.tap({150, 130});
    EXPECT_EQ(taps, 1);
    button->setEnabled(true);
    button->removeTarget(this, ControlEvent::TouchUpInside);
    finger.tap({150, 130});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(downs, 3);  // none while disabled
}

TEST_F(GestureTest, ParentSingleTapLeavesButtonTapsToTheButton) {
    auto tap = attach<TapGestureRecognizer>("tap");
    auto button = make<Button>(Rect{10, 10, 100, 40});
    pad->addSubview(button);
    int taps = 0;
    button->addTarget(
        nullptr, [&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    finger.tap({150, 130});
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(log.empty());
    finger.tap({300, 300});
    EXPECT_EQ(log, (std::vector<std::string>{"tap:ended"}));
}

TEST_F(GestureTest, SingleTapWaitsForDoubleTapToFail) {
    auto single = attach<TapGestureRecognizer>("single");
    auto twice = attach<TapGestureRecognizer>("double");
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);

    finger.tap({200, 200});
    EXPECT_TRUE(log.empty());
    loop.advance(TapGestureRecognizer::kTapInterval + 0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"single:ended"}));

    log.clear();
    loop.advance(1);
    finger.doubleTap({200, 200});
    EXPECT_EQ(log, (std::vector<std::string>{"double:ended"}));
    loop.advance(1);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(single->state(), GestureState::Possible);
}

TEST_F(GestureTest, TapFailsWhenTheFingerMoves) {
    attach<TapGestureRecognizer>("tap");
    finger.drag({200, 200}, {260, 200});
    EXPECT_TRUE(log.empty());
    finger.tap({200, 200});
    EXPECT_EQ(log, (std::vector<std::string>{"tap:ended"}));
}

TEST_F(GestureTest, PanReportsTranslationAndVelocity) {
    auto pan = attach<PanGestureRecognizer>("pan");
    std::vector<Point> translations;
    Point velocity;
    pan->addTarget(nullptr, [&](GestureRecognizer& r) {
        auto& p = static_cast<PanGestureRecognizer&>(r);
        translations.push_back(p.translationInView(pad.get()));
        velocity = p.velocityInView(pad.get());
    });
    finger.drag({200, 200}, {300, 250}, 10, 0.5);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "pan:began");
    EXPECT_EQ(log.back(), "pan:ended");
    EXPECT_EQ(translations.back(), (Point{100, 50}));
    // 10 points and 5 points per 0.05 s step.
    EXPECT_NEAR(velocity.x, 200, 1e-6);
    EXPECT_NEAR(velocity.y, 100, 1e-6);
}

TEST_F(GestureTest, LongPressBeginsAfterTheMinimumDuration) {
    attach<LongPressGestureRecognizer>("press");
    int f = finger.touchDown({200, 200});
    loop.advance(0.4);
    EXPECT_TRUE(log.empty());
    loop.advance(0.2);
    EXPECT_EQ(log, (std::vector<std::string>{"press:began"}));
    finger.touchUp(f);
    EXPECT_EQ(log.back(), "press:ended");
    log.clear();
    finger.longPress({200, 200}, 0.3);  // too short
    EXPECT_TRUE(log.empty());
}

TEST_F(GestureTest, PinchScalesWithTheFingers) {
    auto pinch = attach<PinchGestureRecognizer>("pinch");
    double scale = 0;
    pinch->addTarget(nullptr, [&](GestureRecognizer& r) { scale = static_cast<PinchGestureRecognizer&>(r).scale(); });
    finger.pinch({300, 300}, 100, 50);
    EXPECT_EQ(log.front(), "pinch:began");
    EXPECT_EQ(log.back(), "pinch:ended");
    EXPECT_DOUBLE_EQ(scale, 0.5);
}

TEST_F(GestureTest, SwipeRecognizesOnlyItsDirection) {
    auto left = attach<SwipeGestureRecognizer>("left");
    left->setDirection(SwipeDirection::Left);
    finger.swipe({400, 300}, {200, 300});
    EXPECT_EQ(log, (std::vector<std::string>{"left:ended"}));
    finger.swipe({200, 300}, {400, 300});
    finger.drag({400, 300}, {200, 300}, 10, 2.0);  // too slow
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(GestureTest, ApplicationSubclassSeesEveryTouch) {
    struct Recording : Application {
        std::vector<TouchPhase> phases;
        void sendEvent(const Event& event) override {
            for (auto& t : event.allTouches()) phases.push_back(t->phase());
            Application::sendEvent(event);
        }
    };
    auto app = std::make_shared<Recording>();
    Application::setShared(app);
    auto tap = attach<TapGestureRecognizer>("tap");
    finger.tap({200, 200});
    Application::setShared(nullptr);
    EXPECT_EQ(app->phases, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended}));
    EXPECT_EQ(log, (std::vector<std::string>{"tap:ended"}));
}

TEST_F(GestureTest, RecognizedGestureCancelsTheViewsTouches) {
    struct Tracking : View {
        using View::View;
        std::vector<std::string> calls;
        void touchesBegan(const TouchList&, const Event&) override { calls.push_back("began"); }
        void touchesEnded(const TouchList&, const Event&) override { calls.push_back("ended"); }
        void touchesCancelled(const TouchList&, const Event&) override { calls.push_back("cancelled"); }
    };
    auto target = make<Tracking>(Rect{0, 0, 400, 400});
    pad->addSubview(target);
    attach<PanGestureRecognizer>("pan");
    finger.drag({150, 150}, {350, 150});
    EXPECT_EQ(target->calls, (std::vector<std::string>{"began", "cancelled"}));
    target->calls.clear();
    finger.tap({150, 150});
    EXPECT_EQ(target->calls, (std::vector<std::string>{"began", "ended"}));
}

}  // namespace
}  // namespace ui
