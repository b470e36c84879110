#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNLiveDetailNullView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/platform/ui/PictureTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

class WNLiveDetailNullViewTest : public testing::Test {
protected:
    void SetUp() override { apptest::resetAppState(); }

    // The view over a 700 x 600 page, laid out and drawn; PIL tells what
    // the drawn page holds: the box of the pixels that are not white.
    std::string drawnContent(WNLiveDetailNullView& view) {
        view.setFrame({0, 0, 700, 600});
        view.layoutIfNeeded();
        testsupport::writeFile(dir / "page.png", ui::ViewRenderer::imageOfView(view, {.opaque = true})->pngData());
        return ui::runPython(R"(
import sys
from PIL import Image, ImageOps
page = Image.open(sys.argv[1] + '/page.png').convert('RGB')
print(ImageOps.invert(page).getbbox())
)",
                             dir.path());
    }

    livetest::OddScreenSize screen;
    testsupport::TempDir dir;
};

TEST_F(WNLiveDetailNullViewTest, LogoAndLineUnderIt) {
    auto view = ui::make<WNLiveDetailNullView>();
    EXPECT_EQ(view->tip()->text(), "没有比赛直播");
    EXPECT_EQ(view->tip()->textColor(), WNUtitiesMethod::colorWithHexColorString("#d1d1d1"));
    EXPECT_EQ(view->logo()->image()->name(), "image_logo");
    std::string drawn = drawnContent(*view);

    ui::Rect logo = view->logo()->frame(), tip = view->tip()->frame();
    ui::Size logoSize = view->logo()->image()->size();
    EXPECT_DOUBLE_EQ(logo.origin.x + logo.size.width / 2, 350);
    EXPECT_DOUBLE_EQ(logo.origin.y, ui::hScale(177));
    EXPECT_DOUBLE_EQ(logo.size.width, logoSize.width);
    EXPECT_DOUBLE_EQ(tip.origin.x, logo.origin.x);
    EXPECT_DOUBLE_EQ(tip.origin.y, logo.origin.y + logo.size.height + ui::hScale(15));
    EXPECT_GT(tip.size.width, 6 * 15 * 0.9);  // sized to its six characters
    EXPECT_FALSE(view->logo()->isHidden());
    EXPECT_FALSE(view->tip()->isHidden());
    // Ink from the logo's top to the line's bottom and no further.
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(drawn.c_str(), "(%d, %d, %d, %d)", &left, &top, &right, &bottom), 4) << drawn;
    EXPECT_GE(left, tip.origin.x - 1);
    EXPECT_GT(bottom, tip.origin.y + tip.size.height / 2);
    EXPECT_NEAR(top, logo.origin.y, 1);
    EXPECT_LE(right, tip.origin.x + tip.size.width + 1);
    EXPECT_LE(bottom, tip.origin.y + tip.size.height + 1);
    EXPECT_GT(right - left, tip.size.width / 2);
}

TEST_F(WNLiveDetailNullViewTest, WhiteboardIsPlainWhite) {
    auto view = ui::make<WNLiveDetailNullView>();
    view->setIsWhiteboard(true);
    EXPECT_EQ(drawnContent(*view), "None\n");
    EXPECT_TRUE(view->logo()->isHidden());
    EXPECT_TRUE(view->tip()->isHidden());
    EXPECT_EQ(view->backgroundColor(), ui::Color::whiteColor());
}

}  // namespace
