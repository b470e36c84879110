// The waiting view, the AirPlay placeholder and the bordered bar button.
#include <gtest/gtest.h>

#include <thread>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaIndicatorView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerAirPlayBackGroundView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerBackGroundView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(WaitingViewTest, TextFromAnotherThreadLandsOnTheMainLoopOnly) {
    auto waiting = std::make_shared<QMMediaPlayerBackGroundView>(1);
    EXPECT_EQ(waiting->tipsLabel()->text(), "正在建立连接");
    EXPECT_TRUE(waiting->activityIndicatorView()->isAnimating());
    std::thread([&] { waiting->updateTipsLabelTitle("正在加载视频"); }).join();
    EXPECT_EQ(waiting->tipsLabel()->text(), "正在建立连接") << "not before the main loop runs";
    EXPECT_TRUE(testsupport::runMainUntil([&] { return waiting->tipsLabel()->text() == "正在加载视频"; }));

    waiting->updateTipsLabelTitle("太晚了");
    std::weak_ptr<QMMediaPlayerBackGroundView> watch = waiting;
    waiting.reset();
    EXPECT_TRUE(watch.expired()) << "a pending title does not keep the view";
    foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
}

TEST(WaitingViewTest, LabelAndSpinnerSitEitherSideOfTheCentre) {
    struct Case {
        long style;
        ui::Rect label, spinner;
    } cases[] = {
        {1, {460, 192.5, 120, 15}, {430, 190, 20, 20}},
        {0, {465, 194, 100, 12}, {442.5, 192.5, 15, 15}},
    };
    for (const auto& c : cases) {
        auto waiting = std::make_shared<QMMediaPlayerBackGroundView>(c.style);
        waiting->setFrame({0, 0, 1000, 400});
        waiting->layoutIfNeeded();
        EXPECT_EQ(waiting->tipsLabel()->frame(), c.label);
        EXPECT_EQ(waiting->activityIndicatorView()->frame(), c.spinner);
    }
}

TEST(AirPlayPlaceholderTest, IconTitleAndNoteStackInTheCentre) {
    auto placeholder = std::make_shared<QMMediaPlayerAirPlayBackGroundView>(ui::Rect{0, 0, 400, 300});
    placeholder->layoutIfNeeded();
    EXPECT_EQ(placeholder->airPlayIcon()->frame(), (ui::Rect{150.5, 88.5, 99, 75}));
    EXPECT_EQ(placeholder->airPlayTitleLabel()->center(), (ui::Point{200, 175}));
    EXPECT_EQ(placeholder->tipsLabel()->center(), (ui::Point{200, 190}));
    EXPECT_EQ(placeholder->tipsLabel()->text(), "此视频正在“Apple TV”上播放。");
}

TEST(BarButtonTest, BorderIsAccentWhileHeldAndWhiteAfter) {
    QMMediaPlayerButton button;
    button.setHighlighted(true);
    EXPECT_EQ(button.layer().borderColor(), QMMediaPlayerUtilities::colorWithHTMLColorMark("#29c4c6"));
    button.setHighlighted(false);
    EXPECT_EQ(button.layer().borderColor(), ui::Color::whiteColor());
}

}  // namespace
