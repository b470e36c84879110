#include <gtest/gtest.h>

#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewDump.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace ui {
namespace {

class NavigationBarAppearanceTest : public VirtualClockTest {
protected:
    void TearDown() override {
        NavigationBar::setAppearanceBackgroundImage(nullptr);
        VirtualClockTest::TearDown();
    }
    std::shared_ptr<Image> dark = Image::withColor(Color::hex("#222e36"), {10, 10});
    std::shared_ptr<Image> light = Image::withColor(Color::hex("#f7f7f7"), {10, 10});
};

std::string dumpOf(NavigationBar& bar) { return ViewDump::dump(bar, {.includeHidden = true, .layoutFirst = false}); }

TEST_F(NavigationBarAppearanceTest, TheApplicationWideImageReachesBarsMadeBeforeAndAfter) {
    auto earlier = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    EXPECT_EQ(earlier->navigationBar().backgroundImage(), nullptr);
    EXPECT_EQ(dumpOf(earlier->navigationBar()).find("background="), std::string::npos) << "nothing shown when unset";

    NavigationBar::setAppearanceBackgroundImage(dark);
    auto later = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    for (auto* controller : {earlier.get(), later.get()}) {
        EXPECT_EQ(controller->navigationBar().backgroundImage(), dark);
        EXPECT_NE(dumpOf(controller->navigationBar()).find("background=color:#222e36"), std::string::npos)
            << dumpOf(controller->navigationBar());
    }
}

TEST_F(NavigationBarAppearanceTest, ABarsOwnImageWinsUntilCleared) {
    NavigationBar::setAppearanceBackgroundImage(dark);
    NavigationBar own;
    NavigationBar other;
    own.setBackgroundImage(light);
    EXPECT_EQ(own.backgroundImage(), light);
    EXPECT_EQ(other.backgroundImage(), dark) << "one bar's override leaves the others alone";
    EXPECT_NE(dumpOf(own).find("background=color:#f7f7f7"), std::string::npos);

    own.setBackgroundImage(nullptr);
    EXPECT_EQ(own.backgroundImage(), dark);
    NavigationBar::setAppearanceBackgroundImage(nullptr);
    EXPECT_EQ(own.backgroundImage(), nullptr);
}

}  // namespace
}  // namespace ui
