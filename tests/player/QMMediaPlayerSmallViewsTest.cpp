// The swipe-seek indicator, the volume control, the thin slider, the tips
// bubble, the ring spinner on the virtual clock, and the mail page.
#include <gtest/gtest.h>

#include <cmath>

#include "QMMediaPlayerKit/Classes/Core/QMMediaSessionVolume.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaIndicatorView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaMailComposeViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerProgressView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerSlider.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerVolumeControl.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaTipsView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"

namespace {

TEST(SwipeSeekIndicatorTest, TimesAndSliderFollowTheTargetAndAnUnknownTotalShowsTheStart) {
    struct Case {
        double target, total;
        const char* targetText;
        const char* totalText;
        double slider;
    } cases[] = {
        {90, 360, "01:30", "/06:00", 0.25},
        {1800, 7200, "00:30:00", "/02:00:00", 0.25},
        {12, 0, "00:12", "/00:00", 0},
        {0, 0, "00:00", "/00:00", 0},
    };
    for (long style : {0L, 1L}) {
        auto box = std::make_shared<QMMediaPlayerProgressView>(style);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.targetText);
            box->updatePendTimeLabel(c.target, c.total);
            EXPECT_EQ(box->pendingTimeLabel()->text(), c.targetText);
            EXPECT_EQ(box->durationLabel()->text(), c.totalText);
            EXPECT_DOUBLE_EQ(box->progressSlider()->value(), c.slider);
            EXPECT_FALSE(std::isnan(box->progressSlider()->value()));
        }
    }
}

TEST(SwipeSeekIndicatorTest, LaysOutFromTheBoxCentreByStyle) {
    auto hd = std::make_shared<QMMediaPlayerProgressView>(1);
    hd->setFrame({0, 0, 300, 200});
    hd->layoutIfNeeded();
    EXPECT_EQ(hd->directionImageView()->frame(), (ui::Rect{137.5, 57.5, 25, 25}));
    EXPECT_EQ(hd->pendingTimeLabel()->frame().origin.x, 50);
    EXPECT_EQ(hd->durationLabel()->frame().origin.x, 150);
    EXPECT_EQ(hd->pendingTimeLabel()->frame().origin.y, 110);
    EXPECT_EQ(hd->progressSlider()->frame().size.width, 120);
    EXPECT_EQ(hd->progressSlider()->center(), (ui::Point{150, 140}));
    EXPECT_EQ(hd->layer().cornerRadius(), 4);

    auto compact = std::make_shared<QMMediaPlayerProgressView>(0);
    compact->setFrame({0, 0, 300, 200});
    compact->layoutIfNeeded();
    EXPECT_EQ(compact->durationLabel()->frame().size.width, 72.5);
    EXPECT_EQ(compact->progressSlider()->center(), (ui::Point{150, 135}));
    EXPECT_EQ(compact->layer().cornerRadius(), 2);
}

TEST(VolumeControlTest, StartsAtTheSystemVolumeAndRunsUpwards) {
    QMMediaSessionVolume::sharedVolume().setVolume(0.4f);
    auto control = std::make_shared<QMMediaPlayerVolumeControl>(1);
    EXPECT_FLOAT_EQ(control->slider()->value(), 0.4f);
    EXPECT_EQ(control->backdropImageName(), "player_bg_sound_iPad");
    EXPECT_EQ(QMMediaPlayerVolumeControl(0).backdropImageName(), "player_bg_sound");
    control->setFrame({0, 0, 40, 200});
    control->layoutIfNeeded();
    // The rotated slider's bounds run across the control's height.
    EXPECT_EQ(control->slider()->center(), (ui::Point{20, 97.5}));
}

TEST(ThinSliderTest, OnlyTheTrackHeightChanges) {
    QMMediaPlayerSlider thin;
    ui::Slider plain;
    const ui::Rect bounds{0, 0, 200, 31};
    ui::Rect expected = plain.trackRectForBounds(bounds);
    expected.size.height = 3;
    EXPECT_EQ(thin.trackRectForBounds(bounds), expected);
}

TEST(TipsViewTest, LabelSizeByStyle) {
    for (long style : {0L, 1L}) {
        auto tips = std::make_shared<QMMediaTipsView>(style, "已切换到高清");
        tips->setFrame({0, 0, 240, 40});
        tips->layoutIfNeeded();
        const ui::Size expected = style == 1 ? ui::Size{180, 20} : ui::Size{150, 13};
        EXPECT_EQ(tips->tipsLabel()->frame().size, expected);
        EXPECT_EQ(tips->tipsLabel()->center(), (ui::Point{120, 20}));
        EXPECT_EQ(tips->tipsLabel()->text(), "已切换到高清");
        EXPECT_EQ(tips->tipsLabel()->font().pointSize(), style == 1 ? 15 : 12);
    }
}

class RingSpinnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        foundation::RunLoop::main().resetForTesting();
    }
    void TearDown() override {
        foundation::RunLoop::main().resetForTesting();
        foundation::Clock::useReal();
    }
    void advance(double seconds) { foundation::RunLoop::main().advance(seconds); }
};

TEST_F(RingSpinnerTest, RadiusFollowsTheSmallerSideAndLineWidth) {
    auto spinner = std::make_shared<QMMediaIndicatorView>(ui::Rect{0, 0, 40, 20});
    spinner->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(spinner->progressLayer().pathRadius, 9.25);
    EXPECT_EQ(spinner->progressLayer().pathCenter, (ui::Point{20, 10}));
    spinner->setLineWidth(4);
    EXPECT_DOUBLE_EQ(spinner->progressLayer().pathRadius, 8);
    EXPECT_EQ(spinner->presentation().strokeEnd, 0) << "the ring is invisible while stopped";
}

TEST_F(RingSpinnerTest, StrokeGrowsThenItsTailCatchesUpWhileTheRingTurns) {
    auto spinner = std::make_shared<QMMediaIndicatorView>(ui::Rect{0, 0, 20, 20});
    spinner->startAnimating();
    struct Moment {
        double at;  // seconds since the start
        double start, end, rotationTurns;
    } moments[] = {
        {0.5, 0.125, 0.5, 0.125},   {1.0, 0.25, 1.0, 0.25},
        {1.25, 0.625, 1.0, 0.3125}, {2.0, 0.125, 0.5, 0.5},  // the second stroke cycle, half way
        {3.5, 0.125, 0.5, 0.875},
    };
    double now = 0;
    for (const auto& m : moments) {
        SCOPED_TRACE(m.at);
        advance(m.at - now);
        now = m.at;
        auto state = spinner->presentation();
        EXPECT_NEAR(state.strokeStart, m.start, 1e-6);
        EXPECT_NEAR(state.strokeEnd, m.end, 1e-6);
        EXPECT_NEAR(state.rotation, m.rotationTurns * 2 * M_PI, 1e-6);
    }
    EXPECT_LT(QMMediaIndicatorView::easeInEaseOut(0.25), 0.25) << "slow at the start";
    EXPECT_GT(QMMediaIndicatorView::easeInEaseOut(0.75), 0.75) << "slow at the end";
}

TEST_F(RingSpinnerTest, StartAndStopAreIdempotentAndHideWhenAsked) {
    auto spinner = std::make_shared<QMMediaIndicatorView>(ui::Rect{0, 0, 20, 20});
    spinner->setHidesWhenStopped(true);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    advance(0.5);
    spinner->startAnimating();  // a running spinner keeps its phase
    EXPECT_NEAR(spinner->presentation().strokeEnd, 0.5, 1e-6);
    spinner->setTintColor(ui::Color::redColor());
    EXPECT_EQ(spinner->strokeColor(), ui::Color::redColor());
    EXPECT_NEAR(spinner->presentation().strokeEnd, 0.5, 1e-6) << "recolouring does not restart";

    foundation::NotificationCenter::defaultCenter().post(ui::kUIApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_NEAR(spinner->presentation().strokeEnd, 0, 1e-9) << "coming back to the foreground restarts it";
    EXPECT_TRUE(spinner->isAnimating());

    spinner->stopAnimating();
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->progressLayer().animationStarts.empty());
}

TEST(MailPageTest, NeverRotates) {
    QMMediaMailComposeViewController page;
    EXPECT_FALSE(page.shouldAutorotate());
}

}  // namespace
