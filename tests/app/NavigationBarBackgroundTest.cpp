#include <gtest/gtest.h>

#include "Classes/Root/WNTabBarController.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewDump.h"
#include "tests/app/AppTestSupport.h"

namespace {

class NavigationBarBackgroundTest : public testing::Test {
protected:
    void SetUp() override { apptest::resetAppState(); }
    void TearDown() override {
        ui::NavigationBar::setAppearanceBackgroundImage(nullptr);
        apptest::resetAppState();
    }
};

TEST_F(NavigationBarBackgroundTest, TheRootControllerGivesEveryBarTheDarkChrome) {
    EXPECT_EQ(ui::NavigationBar::appearanceBackgroundImage(), nullptr);
    auto root = std::make_shared<WNTabBarController>();
    root->view();
    auto image = ui::NavigationBar::appearanceBackgroundImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (ui::Size{10, 10}));
    ASSERT_TRUE(image->fillColor());
    EXPECT_EQ(image->fillColor()->hexString(), "#222e36");

    auto pushed = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    std::string dump = ui::ViewDump::dump(pushed->navigationBar(), {.includeHidden = true, .layoutFirst = false});
    EXPECT_NE(dump.find("background=color:#222e36"), std::string::npos) << dump;
}

}  // namespace
