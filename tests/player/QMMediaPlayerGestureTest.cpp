// The touch tracker over a real touch sequence, and the display view's
// volume steps and forwarding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QMMediaPlayerKit/Classes/Core/QMMediaSessionVolume.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerGesture.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerGestureDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"

namespace {

struct Step {
    char kind;  // 's' schedule, 'v' volume, 'e' end
    unsigned direction = 0;
    float share = 0;
};

class GestureRecorder : public QMMediaPlayerGestureDelegate {
public:
    std::vector<Step> steps;
    void moveScheduleWithType(unsigned direction, float share) override { steps.push_back({'s', direction, share}); }
    void moveVolumeWithType(unsigned direction) override { steps.push_back({'v', direction}); }
    void gestureDidEndMoved() override { steps.push_back({'e'}); }
    size_t count(char kind) const {
        size_t n = 0;
        for (const auto& step : steps) n += step.kind == kind;
        return n;
    }
};

// A picture area that hands every touch to its tracker, as the display view
// does once the player can be moved.
class TrackedView : public ui::View {
public:
    explicit TrackedView(const ui::Rect& frame) : ui::View(frame) { tracker.setParentView(this); }
    QMMediaPlayerGesture tracker;
    void touchesBegan(const ui::TouchList& t, const ui::Event& e) override {
        tracker.mediaPlayerViewTouchesBegan(t, e);
    }
    void touchesMoved(const ui::TouchList& t, const ui::Event& e) override {
        tracker.mediaPlayerViewTouchesMoved(t, e);
    }
    void touchesEnded(const ui::TouchList&, const ui::Event&) override { tracker.mediaPlayerViewTouchesEnded(); }
    void touchesCancelled(const ui::TouchList&, const ui::Event&) override { tracker.mediaPlayerViewTouchesEnded(); }
};

class GestureTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        foundation::RunLoop::main().resetForTesting();
        ui::Screen::main().resetForTesting();
        root->addSubview(picture);
        picture->tracker.setDelegate(delegate);
    }
    void TearDown() override {
        foundation::RunLoop::main().resetForTesting();
        foundation::Clock::useReal();
    }

    // One finger down at the start, then a move by each offset in turn.
    void swipe(ui::Point start, const std::vector<ui::Point>& offsets, bool lift = true) {
        int finger = fingers.touchDown(start);
        ASSERT_GE(finger, 0);
        ui::Point at = start;
        for (auto offset : offsets) {
            at = {at.x + offset.x, at.y + offset.y};
            fingers.moveTo(finger, at);
        }
        if (lift) fingers.touchUp(finger);
    }
    static std::vector<ui::Point> repeat(ui::Point offset, int times) { return std::vector<ui::Point>(times, offset); }

    std::shared_ptr<ui::View> root = std::make_shared<ui::View>(ui::Rect{0, 0, 1024, 768});
    std::shared_ptr<TrackedView> picture = std::make_shared<TrackedView>(ui::Rect{0, 0, 1024, 768});
    std::shared_ptr<GestureRecorder> delegate = std::make_shared<GestureRecorder>();
    ui::TouchSimulator fingers{root};
};

TEST_F(GestureTrackerTest, TheFirstTenMovesNeverSeekAndLaterOnesCarryHalfTheScreenShare) {
    swipe({100, 300}, repeat({80, 0}, 10));
    EXPECT_EQ(delegate->count('s'), 0u) << "ten long horizontal moves";

    delegate->steps.clear();
    swipe({100, 300}, repeat({4, 0}, 10));
    swipe({900, 300}, [] {
        auto moves = repeat({-3, 0}, 10);
        moves.push_back({-51.2, 0});  // a twentieth of the landscape width
        moves.push_back({-0.5, 0});   // too small to measure
        return moves;
    }());
    ASSERT_EQ(delegate->count('s'), 2u);
    EXPECT_EQ(delegate->steps[1].direction, 1u) << "a move to the left goes towards earlier";
    EXPECT_FLOAT_EQ(delegate->steps[1].share, float(51.2 / 1024 * 0.5));
    EXPECT_FLOAT_EQ(delegate->steps[2].share, 0.0f);
    EXPECT_EQ(delegate->steps.back().kind, 'e');
    EXPECT_EQ(picture->tracker.moveNumbers(), 0);
}

TEST_F(GestureTrackerTest, PortraitScreensQuarterTheShare) {
    ui::Screen::main().setSize({768, 1024});
    picture->setFrame({0, 0, 768, 1024});
    auto moves = repeat({2, 0}, 10);
    moves.push_back({76.8, 0});
    swipe({100, 300}, moves);
    ASSERT_EQ(delegate->count('s'), 1u);
    EXPECT_EQ(delegate->steps[0].direction, 0u);
    EXPECT_FLOAT_EQ(delegate->steps[0].share, float(76.8 / 768 * 0.25));
}

TEST_F(GestureTrackerTest, VerticalMovesChangeTheVolumeByKindOfMove) {
    struct Case {
        const char* name;
        std::vector<ui::Point> moves;
        std::vector<unsigned> volumeSteps;
        size_t seeks;
    } cases[] = {
        {"over 20 points counts at once", {{0, -21}, {0, 30}}, {0, 1}, 0},
        {"20 points or less waits for the eleventh move",
         [] {
             auto m = std::vector<ui::Point>(10, ui::Point{0, 5});
             m.push_back({0, -5});
             return m;
         }(),
         {0},
         0},
        {"diagonal moves do nothing", {{30, 30}, {-25, 20}, {0, 0}}, {}, 0},
        {"a vertical swipe ignores later horizontal moves",
         [] {
             std::vector<ui::Point> m{{0, 40}};
             for (int i = 0; i < 12; ++i) m.push_back({40, 0});
             return m;
         }(),
         {1},
         0},
        {"a horizontal swipe ignores later vertical moves",
         [] {
             auto m = std::vector<ui::Point>(11, ui::Point{5, 0});
             m.push_back({0, 60});
             return m;
         }(),
         {},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->steps.clear();
        swipe({500, 400}, c.moves);
        std::vector<unsigned> volume;
        for (const auto& step : delegate->steps)
            if (step.kind == 'v') volume.push_back(step.direction);
        EXPECT_EQ(volume, c.volumeSteps);
        EXPECT_EQ(delegate->count('s'), c.seeks);
    }
}

TEST_F(GestureTrackerTest, TwoFingersStopTrackingUntilANewTouchBegins) {
    int first = fingers.touchDown({300, 300});
    int second = fingers.touchDown({600, 300});
    fingers.touchUp(second);
    for (int i = 0; i < 15; ++i) fingers.moveTo(first, {300.0 + 10 * (i + 1), 300});
    fingers.moveTo(first, {450, 360});
    EXPECT_FALSE(picture->tracker.isAvailable());
    EXPECT_EQ(delegate->count('s') + delegate->count('v'), 0u);
    fingers.touchUp(first);
}

class VolumeRecorder : public QMMediaPlayerViewDelegate {
public:
    std::vector<unsigned> volumeSteps;
    int ends = 0;
    void mediaPlayerViewMoveVolumeWithType(QMMediaPlayerView&, unsigned direction) override {
        volumeSteps.push_back(direction);
    }
    void mediaPlayerViewGestureDidEndMoved() override { ++ends; }
};

TEST(MediaPlayerViewTest, VolumeStepsAreClampedExactlyAndForwarded) {
    auto view = std::make_shared<QMMediaPlayerView>(ui::Rect{0, 0, 400, 300});
    auto page = std::make_shared<VolumeRecorder>();
    view->setDelegate(page);
    auto& volume = QMMediaSessionVolume::sharedVolume();

    volume.setVolume(0.96f);
    view->moveVolumeWithType(0);
    EXPECT_NEAR(volume.volume(), 0.985f, 1e-6);
    view->moveVolumeWithType(0);
    EXPECT_EQ(volume.volume(), 1.0f);
    view->moveVolumeWithType(0);
    EXPECT_EQ(volume.volume(), 1.0f);

    volume.setVolume(0.04f);
    view->moveVolumeWithType(1);
    view->moveVolumeWithType(1);
    EXPECT_EQ(volume.volume(), 0.0f);
    EXPECT_EQ(page->volumeSteps, (std::vector<unsigned>{0, 0, 0, 1, 1}));

    view->setShouldNotResponseGesture(true);
    view->moveVolumeWithType(0);
    view->gestureDidEndMoved();
    EXPECT_EQ(volume.volume(), 0.0f);
    EXPECT_EQ(page->volumeSteps.size(), 5u);
    EXPECT_EQ(page->ends, 0);
}

TEST(MediaPlayerViewTest, WithoutAMovablePlayerTouchesReachNoTracker) {
    foundation::Clock::useVirtual();
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 1024, 768});
    auto view = std::make_shared<QMMediaPlayerView>(ui::Rect{0, 0, 1024, 768});
    root->addSubview(view);
    ui::TouchSimulator fingers{root};
    int finger = fingers.touchDown({500, 400});
    EXPECT_FALSE(view->gesture()->isAvailable());
    fingers.moveTo(finger, {500, 460});
    fingers.touchUp(finger);
    EXPECT_EQ(view->gesture()->delegate(), nullptr);
    foundation::Clock::useReal();
}

TEST(MediaPlayerViewTest, ADelegateIsNotKeptAlive) {
    auto view = std::make_shared<QMMediaPlayerView>(ui::Rect{0, 0, 400, 300});
    auto page = std::make_shared<VolumeRecorder>();
    view->setDelegate(page);
    std::weak_ptr<VolumeRecorder> watch = page;
    page.reset();
    EXPECT_TRUE(watch.expired());
    view->moveVolumeWithType(0);  // reaches nobody, and does not crash
}

}  // namespace
