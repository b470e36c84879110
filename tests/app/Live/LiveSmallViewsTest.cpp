#include <gtest/gtest.h>

#include "Classes/Live/WNActionTopTitleView.h"
#include "Classes/Live/WNLiveActionHeaderFooterView.h"
#include "Classes/Live/WNLiveHeaderItem.h"
#include "Classes/Live/WNLivePlayerNullView.h"
#include "Classes/Live/WNSelectButton.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

class LiveSmallViewsTest : public testing::Test {
protected:
    void SetUp() override { apptest::resetAppState(); }
    void TearDown() override { apptest::resetAppState(); }
};

struct ItemLook {
    bool white;
    bool bottomLine;
    bool sideLines;
};

ItemLook lookOf(const WNLiveHeaderItem& item) {
    return {item.backgroundColor() == ui::Color::whiteColor(), !item.bottomLine()->isHidden(),
            !item.leftLine()->isHidden() && !item.rightLine()->isHidden()};
}

// The line style follows the selection (and only the selection); the arrow
// style shows its marker while selected and has no lines.
TEST_F(LiveSmallViewsTest, TabItemLooksFollowTheSelection) {
    auto item = WNLiveHeaderItem::buttonWithType(ui::ButtonType::Custom, false);
    item->setFrame({0, 0, 120, 44});
    item->setSelected(true);
    ItemLook selected = lookOf(*item);
    EXPECT_TRUE(selected.white && !selected.bottomLine && selected.sideLines);
    item->setSelected(false);
    ItemLook plain = lookOf(*item);
    EXPECT_FALSE(plain.white || !plain.bottomLine || plain.sideLines);
    EXPECT_EQ(item->backgroundColor(), ui::Color::withWhite(250.0 / 255));
    item->setHighlighted(true);
    EXPECT_FALSE(item->isHighlighted());
    EXPECT_EQ(item->backgroundColor(), ui::Color::withWhite(250.0 / 255));
    item->layoutIfNeeded();
    EXPECT_EQ(item->bottomLine()->frame(), (ui::Rect{0, 43.5, 120, 0.5}));
    EXPECT_EQ(item->rightLine()->frame(), (ui::Rect{119.5, 0, 0.5, 44}));
    EXPECT_EQ(item->leftLine()->backgroundColor(), ui::Color::withWhite(231.0 / 255));

    auto arrow = WNLiveHeaderItem::buttonWithType(ui::ButtonType::Custom, true);
    arrow->setFrame({0, 0, 120, 44});
    EXPECT_FALSE(arrow->bottomLine() || arrow->leftLine());
    ASSERT_TRUE(arrow->arrowImage());
    EXPECT_TRUE(arrow->arrowImage()->isHidden());
    arrow->setSelected(true);
    EXPECT_FALSE(arrow->arrowImage()->isHidden());
    arrow->layoutIfNeeded();
    ui::Rect mark = arrow->arrowImage()->frame();
    EXPECT_DOUBLE_EQ(mark.origin.y + mark.size.height, 44);
    EXPECT_DOUBLE_EQ(mark.origin.x + mark.size.width / 2, 60);
    EXPECT_EQ(arrow->arrowImage()->image()->name(), "live_image_triangle");
}

// Without an address the placeholder shows at once; with one it shows
// until the picture has loaded.
TEST_F(LiveSmallViewsTest, PlayerPlaceholderShowsThePictureWhenItArrives) {
    ui::Bitmap pixels(4, 3);
    std::string png = ui::ImageCodec::encodePng(pixels);
    nettest::LoopbackHttpServer server([&](const nettest::LoopbackHttpServer::Request&) {
        return nettest::LoopbackHttpServer::Reply{200, "image/png", png};
    });
    auto view = std::make_shared<WNLivePlayerNullView>();
    EXPECT_EQ(view->tipLabel()->text(), "比赛已结束，精彩视频稍后呈现");
    view->setImageWithString("");
    ASSERT_TRUE(view->imageView()->image());
    EXPECT_EQ(view->imageView()->image()->name(), "2048x1536");
    view->setImageWithString(server.url("/picture-960x540.png"));
    EXPECT_EQ(view->imageView()->image()->name(), "2048x1536");
    ASSERT_TRUE(livetest::runUntil([&] { return view->imageView()->image()->size() == (ui::Size{4, 3}); }));
}

// Marker rows of the event time line: the start marker stacks title, mark
// and line; the end marker line, mark and title; both need the same height.
TEST_F(LiveSmallViewsTest, TimeLineMarkersStackTheirParts) {
    livetest::OddScreenSize screen;
    double height = WNLiveActionHeaderFooterView::heightForHeaderFooter();
    for (unsigned type : {WNLiveActionHeaderFooterView::kStartMarker, WNLiveActionHeaderFooterView::kEndMarker}) {
        SCOPED_TRACE(type);
        auto marker = std::make_shared<WNLiveActionHeaderFooterView>(type);
        marker->setFrame({0, 0, 300, height});
        marker->layoutIfNeeded();
        ui::Rect title = marker->titleLabel()->frame();
        ui::Rect image = marker->imageView()->frame();
        ui::Rect line = marker->lineView()->frame();
        EXPECT_NEAR(line.size.height, ui::Screen::main().bounds().height() * 25 / 768, 1e-9);
        EXPECT_NEAR(line.size.width, ui::Screen::main().bounds().width() / 1024, 1e-9);
        EXPECT_DOUBLE_EQ(line.origin.x + line.size.width / 2, 150);
        EXPECT_DOUBLE_EQ(image.origin.x + image.size.width / 2, 150);
        if (type == WNLiveActionHeaderFooterView::kStartMarker) {
            EXPECT_EQ(marker->titleLabel()->text(), "上半场");
            EXPECT_DOUBLE_EQ(title.origin.y, 0);
            EXPECT_NEAR(image.origin.y, title.size.height + ui::hScale(10), 1e-9);
            EXPECT_NEAR(line.origin.y, image.origin.y + image.size.height, 1e-9);
            EXPECT_NEAR(line.origin.y + line.size.height, height, 1e-9);
        } else {
            EXPECT_EQ(marker->titleLabel()->text(), "结束");
            EXPECT_DOUBLE_EQ(line.origin.y, 0);
            EXPECT_NEAR(image.origin.y, line.size.height, 1e-9);
            EXPECT_NEAR(title.origin.y, image.origin.y + image.size.height + ui::hScale(10), 1e-9);
            EXPECT_NEAR(title.origin.y + title.size.height, height, 1e-9);
        }
        EXPECT_EQ(marker->imageView()->image()->name(), "image_play");
    }
}

TEST_F(LiveSmallViewsTest, SectionTitleBetweenTwoRules) {
    auto title = std::make_shared<WNActionTopTitleView>();
    title->setFrame({0, 0, 600, 40});
    title->setTitleText("近期战绩");
    ui::Rect label = title->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(label.origin.x + label.size.width / 2, 300);
    EXPECT_DOUBLE_EQ(title->leftLine()->frame().origin.x, 0);
    EXPECT_NEAR(label.origin.x - (title->leftLine()->frame().origin.x + title->leftLine()->frame().size.width),
                ui::wScale(18), 1e-9);
    EXPECT_NEAR(title->rightLine()->frame().origin.x - (label.origin.x + label.size.width), ui::wScale(18), 1e-9);
    EXPECT_DOUBLE_EQ(title->rightLine()->frame().origin.x + title->rightLine()->frame().size.width, 600);
    EXPECT_NEAR(title->leftLine()->frame().size.height, ui::hScale(0.5), 1e-9);
    EXPECT_DOUBLE_EQ(title->leftLine()->frame().origin.y + title->leftLine()->frame().size.height / 2, 20);
}

// A source button shows a press only when asked to, and then loses its
// border while pressed.
TEST_F(LiveSmallViewsTest, SourceButtonHighlightsOnlyWhenEnabled) {
    WNSelectButton button({0, 0, 80, 30});
    button.layer().setBorderWidth(2);
    button.setHighlighted(true);
    EXPECT_FALSE(button.isHighlighted());
    EXPECT_EQ(button.layer().borderWidth(), 2);
    button.setEnableHighlight(true);
    button.setHighlighted(true);
    EXPECT_TRUE(button.isHighlighted());
    EXPECT_EQ(button.layer().borderWidth(), 0);
    button.setHighlighted(false);
    EXPECT_NEAR(button.layer().borderWidth(), ui::wScale(0.5), 1e-9);
}

}  // namespace
