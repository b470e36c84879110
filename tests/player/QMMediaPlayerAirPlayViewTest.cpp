// The top bar's AirPlay control over the system's route button.
#include <gtest/gtest.h>

#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerAirPlayView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerAirPlayViewDelegate.h"
#include "platform/av/AudioSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/VolumeView.h"

namespace {

constexpr const char* kDetected = "player_bt_airplay";
constexpr const char* kPlaying = "player_bt_airplay_press";
constexpr unsigned kStates[] = {ui::ControlState::Normal, ui::ControlState::Highlighted, ui::ControlState::Selected};

class Listener : public QMMediaPlayerAirPlayViewDelegate {
public:
    void didBrowserAvailableAirplayDevices(bool available) override { heard.push_back(available); }
    std::vector<bool> heard;
};

std::string imageName(const ui::Button& button, unsigned state) {
    auto image = button.imageForState(state);
    return image ? image->name() : "";
}

class AirPlayControlTest : public ::testing::Test {
protected:
    void TearDown() override {
        ui::VolumeView::setWirelessRoutesAvailable(false);
        av::AudioSession::sharedInstance().resetForTesting();
    }
    std::shared_ptr<QMMediaPlayerAirPlayView> laidOutControl() {
        auto control = std::make_shared<QMMediaPlayerAirPlayView>(ui::Rect{600, 10, 44, 32}, kDetected, kPlaying);
        control->layoutIfNeeded();
        return control;
    }
};

TEST_F(AirPlayControlTest, BuildsAtLayoutWithTheRouteButtonOverItsOwn) {
    auto control = std::make_shared<QMMediaPlayerAirPlayView>(ui::Rect{600, 10, 44, 32}, kDetected, kPlaying);
    EXPECT_TRUE(control->subviews().empty()) << "nothing before the first layout";
    EXPECT_EQ(control->volumeFrame(), (ui::Rect{0, 0, 44, 32}));
    control->layoutIfNeeded();
    ASSERT_EQ(control->subviews().size(), 2u);
    EXPECT_EQ(control->subviews()[0], control->airPlayButton());
    EXPECT_EQ(control->subviews()[1], control->volumeView()) << "the route button takes the touches";
    EXPECT_EQ(control->mpButton(), control->volumeView()->routeButton());
    EXPECT_TRUE(control->volumeView()->volumeSlider()->isHidden());
    EXPECT_EQ(control->airPlayButton()->frame(), control->volumeFrame());
    EXPECT_EQ(control->mpButton()->frame(), control->volumeFrame());
    for (unsigned state : kStates) EXPECT_EQ(imageName(*control->airPlayButton(), state), kDetected);

    control->setNeedsLayout();
    control->layoutIfNeeded();
    EXPECT_EQ(control->subviews().size(), 2u) << "later passes build nothing new";
    EXPECT_EQ(control->mpButton()->observationCount(), 1u);
}

TEST_F(AirPlayControlTest, DevicesComingAndGoingReachTheBarAndTheRouteButton) {
    struct Case {
        bool withDelegate;
        const char* route;
        const char* routeImage;  // on the route button once devices are in reach
    } cases[] = {
        {true, av::AudioSession::kRouteSpeaker, kDetected},
        {true, av::AudioSession::kRouteAirPlay, kPlaying},
        {false, av::AudioSession::kRouteAirPlay, kPlaying},
        {false, "", kDetected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.withDelegate << " " << c.route);
        av::AudioSession::sharedInstance().raiseRouteChange(c.route);
        auto control = laidOutControl();
        auto listener = std::make_shared<Listener>();
        if (c.withDelegate) control->setDelegate(listener);
        control->enableAirplay(false);

        ui::VolumeView::setWirelessRoutesAvailable(true);
        for (unsigned state : kStates) {
            EXPECT_EQ(imageName(*control->mpButton(), state), c.routeImage);
            EXPECT_EQ(imageName(*control->airPlayButton(), state), kDetected);
        }
        EXPECT_TRUE(control->mpButton()->isUserInteractionEnabled());
        EXPECT_TRUE(control->volumeView()->isUserInteractionEnabled());

        ui::VolumeView::setWirelessRoutesAvailable(false);
        auto own = control->airPlayButton()->imageForState(ui::ControlState::Normal);
        if (c.withDelegate) {
            EXPECT_EQ(listener->heard, (std::vector<bool>{true, false}));
            EXPECT_EQ(own->size(), (ui::Size{1, 1})) << "a clear dot in place of the icon";
            EXPECT_EQ(own->fillColor(), ui::Color::clearColor());
        } else {
            EXPECT_EQ(own->name(), kDetected) << "without a delegate the own button never changes";
            EXPECT_TRUE(listener->heard.empty());
        }
        ui::VolumeView::setWirelessRoutesAvailable(true);
        EXPECT_EQ(imageName(*control->airPlayButton(), ui::ControlState::Selected), kDetected) << "the icon is back";
        ui::VolumeView::setWirelessRoutesAvailable(false);
    }
}

TEST_F(AirPlayControlTest, ActiveOnlyWhenTheFirstOutputIsAirPlay) {
    struct Case {
        const char* route;
        bool active;
    } cases[] = {
        {av::AudioSession::kRouteAirPlay, true},
        {av::AudioSession::kRouteSpeaker, false},
        {av::AudioSession::kRouteHeadphone, false},
        {"", false},  // no outputs
    };
    for (const auto& c : cases) {
        av::AudioSession::sharedInstance().raiseRouteChange(c.route);
        EXPECT_EQ(QMMediaPlayerAirPlayView::isAirPlayActive(), c.active) << c.route;
    }
}

TEST_F(AirPlayControlTest, HoldsNeitherItsDelegateNorItsObservationAfterItGoes) {
    auto control = laidOutControl();
    auto listener = std::make_shared<Listener>();
    control->setDelegate(listener);
    std::weak_ptr<Listener> watch = listener;
    listener.reset();
    EXPECT_TRUE(watch.expired()) << "the delegate is not retained";
    ui::VolumeView::setWirelessRoutesAvailable(true);
    EXPECT_EQ(imageName(*control->airPlayButton(), ui::ControlState::Normal), kDetected)
        << "a delegate that is gone counts as none";

    std::shared_ptr<ui::RouteButton> routeButton = control->mpButton();
    auto volume = control->volumeView();
    control.reset();
    EXPECT_EQ(routeButton->observationCount(), 0u);
    ui::VolumeView::setWirelessRoutesAvailable(false);  // reaches no dead control
}

}  // namespace
