#include <gtest/gtest.h>

#include "platform/ui/Slider.h"
#include "platform/ui/VolumeView.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace ui {
namespace {

class VolumeViewTest : public VirtualClockTest {
protected:
    void TearDown() override {
        VolumeView::setWirelessRoutesAvailable(false);
        VirtualClockTest::TearDown();
    }
};

TEST_F(VolumeViewTest, RouteButtonFollowsTheRouteDetectionAndObserversHearItsAlpha) {
    auto volume = make<VolumeView>(Rect{0, 0, 40, 30});
    volume->setShowsVolumeSlider(false);
    volume->layoutIfNeeded();
    ASSERT_EQ(volume->subviews().size(), 2u);
    EXPECT_EQ(volume->subviews()[1], volume->routeButton()) << "the button comes after the slider";
    EXPECT_TRUE(volume->volumeSlider()->isHidden());
    EXPECT_EQ(volume->routeButton()->frame(), (Rect{0, 0, 40, 30}));
    EXPECT_EQ(volume->routeButton()->alpha(), 0) << "nothing in reach yet";

    std::vector<double> heard;
    volume->routeButton()->addObserver(
        this, "alpha", foundation::KeyValueObservable::New,
        [&](const foundation::KeyValueChange& change) { heard.push_back(std::any_cast<double>(change.newValue)); });
    VolumeView::setWirelessRoutesAvailable(true);
    EXPECT_EQ(volume->routeButton()->alpha(), 1);
    VolumeView::setWirelessRoutesAvailable(false);
    EXPECT_EQ(heard, (std::vector<double>{1, 0}));

    VolumeView::setWirelessRoutesAvailable(true);
    EXPECT_EQ(make<VolumeView>()->routeButton()->alpha(), 1) << "a new view starts with what is known";
}

TEST_F(VolumeViewTest, AViewReleasedWhileOthersHearTheChangeIsSkipped) {
    auto first = make<VolumeView>();
    auto second = make<VolumeView>();
    first->routeButton()->addObserver(this, "alpha", foundation::KeyValueObservable::New,
                                      [&](const foundation::KeyValueChange&) { second.reset(); });
    VolumeView::setWirelessRoutesAvailable(true);
    EXPECT_FALSE(second);
    EXPECT_EQ(first->routeButton()->alpha(), 1);
}

}  // namespace
}  // namespace ui
