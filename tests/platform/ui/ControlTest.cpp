#include <gtest/gtest.h>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace ui {
namespace {

class ControlTest : public VirtualClockTest {
protected:
    std::shared_ptr<View> root = make<View>(Rect{0, 0, 1024, 768});
    TouchSimulator finger{root};
};

TEST_F(ControlTest, ButtonStatesFallBackToNormal) {
    auto button = make<Button>();
    button->setTitle("直播");
    button->setTitleColor(Color::hex("#ffffff"));
    button->setTitleColor(Color::hex("#00cfd1"), ControlState::Selected);
    button->setImage(Image::named("tab_ic_live"));
    button->setImage(Image::named("tab_ic_live_press"), ControlState::Selected);
    EXPECT_EQ(button->currentTitleColor(), Color::hex("#ffffff"));
    button->setSelected(true);
    EXPECT_EQ(button->currentTitleColor(), Color::hex("#00cfd1"));
    EXPECT_EQ(button->currentImage()->name(), "tab_ic_live_press");
    EXPECT_EQ(button->titleLabel()->textColor(), Color::hex("#00cfd1"));
    // Selected and highlighted together has no value of its own: normal shows.
    button->setHighlighted(true);
    EXPECT_EQ(button->currentImage()->name(), "tab_ic_live");
    EXPECT_EQ(button->currentTitle(), "直播");
}

TEST_F(ControlTest, ButtonLaysOutImageAndTitleWithInsets) {
    Image::setResourceDirectory("/nonexistent");  // every image is 30 x 30
    auto button = make<Button>(Rect{0, 0, 200, 60});
    button->titleLabel()->setFont(Font::systemFont(10));
    button->setTitle("abcd");  // 20 x 12
    button->setImage(Image::named("icon"));
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame(), (Rect{75, 15, 30, 30}));
    EXPECT_EQ(button->titleLabel()->frame(), (Rect{105, 24, 20, 12}));
    // Title below the image: the usual inset pair.
    button->setTitleEdgeInsets({30, -30, 0, 0});
    button->setImageEdgeInsets({-12, 0, 0, -20});
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame(), (Rect{85, 9, 30, 30}));
    EXPECT_EQ(button->titleLabel()->frame(), (Rect{90, 39, 20, 12}));
    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    button->setTitleEdgeInsets({});
    button->setImageEdgeInsets({0, 5, 0, 0});
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame().origin.x, 5);
    EXPECT_EQ(button->titleLabel()->frame().origin.x, 30);
    EXPECT_EQ(button->sizeThatFits({}), (Size{50, 30}));
    Image::setResourceDirectory({});
}

TEST_F(ControlTest, SliderFollowsTheFingerAndReportsChanges) {
    auto slider = make<Slider>(Rect{100, 100, 231, 31});  // 200 points of thumb travel
    root->addSubview(slider);
    int changes = 0, releases = 0;
    slider->addTarget(
        nullptr, [&](Control&) { ++changes; }, ControlEvent::ValueChanged);
    slider->addTarget(
        nullptr, [&](Control&) { ++releases; },
        ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside | ControlEvent::TouchCancel);
    finger.drag({115.5, 115}, {215.5, 115}, 4);
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(releases, 1);
    // A touch away from the thumb does not drag it.
    finger.drag({320, 115}, {150, 115});
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    slider->setValue(7);
    EXPECT_DOUBLE_EQ(slider->value(), 1);
}

TEST_F(ControlTest, RotatedSliderRunsUpwards) {
    auto slider = make<Slider>();
    slider->setBounds({0, 0, 231, 31});
    slider->setCenter({200, 300});
    slider->setTransform(AffineTransform::makeRotation(3 * 3.14159265358979323846 / 2));
    root->addSubview(slider);
    // Thumb at value 0 sits at the bottom; drag it up 100 points.
    finger.drag({200, 400 - 15.5}, {200, 300 - 15.5});
    EXPECT_NEAR(slider->value(), 0.5, 1e-9);
}

TEST_F(ControlTest, SliderDrawsBothTrackPartsSplitAtTheThumb) {
    auto slider = make<Slider>(Rect{0, 0, 231, 31});
    slider->setValue(0.5);
    slider->setMinimumTrackTintColor(Color::redColor());
    slider->setMaximumTrackTintColor(Color::blueColor());
    auto picture = ViewRenderer::imageOfView(*slider, {.opaque = true});
    ASSERT_TRUE(picture);
    const Bitmap& pixels = *picture->bitmap();
    const int mid = 15;
    EXPECT_EQ(pixels.pixelAt(20, mid), Rgba::of(Color::redColor()));
    EXPECT_EQ(pixels.pixelAt(210, mid), Rgba::of(Color::blueColor()));
    EXPECT_EQ(pixels.pixelAt(115, mid), Rgba::of(Color::whiteColor())) << "the default thumb sits on the split";
    EXPECT_EQ(pixels.pixelAt(20, 2), Rgba::of(Color::blackColor())) << "the track is only 2 points high";

    // A clear thumb leaves the track to be seen under it; the split moves with the value.
    slider->setThumbImage(Image::withColor(Color::clearColor(), {1, 1}));
    slider->setValue(0.25);
    const Bitmap moved = *ViewRenderer::imageOfView(*slider, {.opaque = true})->bitmap();
    EXPECT_EQ(moved.pixelAt(50, mid), Rgba::of(Color::redColor()));
    EXPECT_EQ(moved.pixelAt(60, mid), Rgba::of(Color::blueColor()));
}

TEST_F(ControlTest, SwitchPageControlAndSpinner) {
    auto toggle = make<Switch>(Rect{10, 10, 100, 100});
    auto pages = make<PageControl>(Rect{200, 10, 200, 37});
    root->addSubview(toggle);
    root->addSubview(pages);
    EXPECT_EQ(toggle->frame().size, Switch::kSize);
    int flips = 0, pageChanges = 0;
    toggle->addTarget(
        nullptr, [&](Control&) { ++flips; }, ControlEvent::ValueChanged);
    pages->addTarget(
        nullptr, [&](Control&) { ++pageChanges; }, ControlEvent::ValueChanged);
    finger.tap({20, 20});
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(flips, 1);

    pages->setNumberOfPages(3);
    EXPECT_EQ(pages->sizeForNumberOfPages(3), (Size{39, 37}));
    finger.tap({390, 20});
    finger.tap({390, 20});
    finger.tap({390, 20});  // already the last page
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(pageChanges, 2);
    pages->setHidesForSinglePage(true);
    pages->setNumberOfPages(1);
    EXPECT_TRUE(pages->isHidden());
    EXPECT_EQ(pages->currentPage(), 0);

    ActivityIndicatorView spinner(ActivityIndicatorStyle::WhiteLarge);
    EXPECT_TRUE(spinner.isHidden());
    EXPECT_EQ(spinner.frame().size, (Size{37, 37}));
    spinner.startAnimating();
    EXPECT_FALSE(spinner.isHidden());
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());
}

}  // namespace
}  // namespace ui
