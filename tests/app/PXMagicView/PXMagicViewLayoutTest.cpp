#include "tests/app/PXMagicView/MagicTestSupport.h"

#include "Classes/Helpers/PXMagicView/ViewControllerMagic.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TouchSimulator.h"

namespace magictest {
namespace {

// A host with titles, shown in a window, its container laid out.
class MagicLayoutTest : public MagicTest {
protected:
    void show() {
        magic = host->magicView();
        host->loadViewIfNeeded();
        magic->reloadData();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        loop.advance(0);
    }
    void customTitles(size_t count, double width) {
        host->titles.clear();
        for (size_t i = 0; i < count; ++i) host->titles.push_back("t" + std::to_string(i));
        host->magicView()->setLayoutStyle(PXLayoutStyleCustom);
        host->magicView()->setItemWidth(width);
    }

    std::shared_ptr<Trace> trace = std::make_shared<Trace>();
    std::shared_ptr<TraceMagicController> host = std::make_shared<TraceMagicController>(trace);
    std::shared_ptr<PXMagicView> magic;
    std::shared_ptr<ui::Window> window;
};

TEST_F(MagicLayoutTest, DefaultFramesStackTheBarAboveThePages) {
    show();
    EXPECT_TRUE(magic->headerView()->isHidden());
    EXPECT_EQ(magic->headerView()->frame(), (ui::Rect{0, -64, 1024, 64}));
    EXPECT_EQ(magic->navigationView()->frame(), (ui::Rect{0, 0, 1024, 44}));
    EXPECT_EQ(magic->separatorLine()->frame(), (ui::Rect{0, 43.5, 1024, 0.5}));
    EXPECT_EQ(magic->categoryBar()->frame(), (ui::Rect{0, 0, 1024, 44}));
    EXPECT_EQ(magic->contentView()->frame(), (ui::Rect{0, 44, 1024, 724}));
    // The slider sits under the first title: "新闻" is 36 points of text plus the 25-point border.
    EXPECT_EQ(magic->sliderView()->frame(), (ui::Rect{0, 42, 61, 2}));
}

TEST_F(MagicLayoutTest, StatusBarHeaderSideViewsAndExtendedBottomMoveTheParts) {
    show();
    auto left = ui::make<ui::View>(ui::Rect{0, 0, 80, 30});
    auto right = ui::make<ui::View>(ui::Rect{0, 0, 60, 30});
    magic->setLeftHeaderView(left);
    magic->setRightHeaderView(right);
    magic->setDependStatusBar(true, false);
    magic->setHeaderHidden(false, false);
    magic->setNeedExtendedBottom(true);
    EXPECT_EQ(magic->headerView()->frame(), (ui::Rect{0, 20, 1024, 64}));
    EXPECT_EQ(magic->navigationView()->frame(), (ui::Rect{0, 84, 1024, 64}));
    EXPECT_EQ(magic->categoryBar()->frame(), (ui::Rect{80, 20, 884, 44}));
    EXPECT_EQ(magic->contentView()->frame(), (ui::Rect{0, 148, 1024, 768 - 148 + 49}));
    EXPECT_EQ(left->frame(), (ui::Rect{0, 10, 80, 64}));
    EXPECT_EQ(right->frame(), (ui::Rect{964, 27, 60, 30}));
    loop.advance(PXMagicView::kHeaderDuration);
    EXPECT_FALSE(magic->headerView()->isHidden());
}

struct BarScrollCase {
    const char* name;
    size_t preview;
    size_t page;
    double offset;
};

class CategoryBarScrollTest : public MagicLayoutTest, public ::testing::WithParamInterface<BarScrollCase> {};

// Twenty 100-point titles on a 1024-point bar (2000 points of titles).
TEST_P(CategoryBarScrollTest, SelectionAndItsNeighboursStayInView) {
    const BarScrollCase& c = GetParam();
    customTitles(20, 100);
    host->magicView()->setPreviewItems(c.preview);
    show();
    magic->switchToPage(c.page, false);
    loop.advance(0);  // the bar lays out the titles now in view
    EXPECT_DOUBLE_EQ(magic->categoryBar()->contentOffset().x, c.offset);
    EXPECT_EQ(magic->sliderView()->frame().origin.x, 100.0 * c.page);
    EXPECT_EQ(magic->categoryBar()->selectedItem()->tag(), 1000 + static_cast<int>(c.page));
}

INSTANTIATE_TEST_SUITE_P(Pages, CategoryBarScrollTest,
                         ::testing::Values(BarScrollCase{"LastPageShowsTheEnd", 1, 19, 2000 - 1024},
                                           BarScrollCase{"OneTitleAhead", 1, 9, 1100 - 1024},
                                           BarScrollCase{"TwoTitlesAhead", 2, 9, 1200 - 1024},
                                           BarScrollCase{"InViewStaysPut", 1, 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MagicLayoutTest, FirstPageScrollsTheBarBackToItsStart) {
    customTitles(20, 100);
    show();
    magic->switchToPage(19, false);
    magic->switchToPage(0, false);
    EXPECT_EQ(magic->categoryBar()->contentOffset().x, 0);
}

TEST_F(MagicLayoutTest, TitleColoursAndSliderBlendHalfWayThroughADrag) {
    show();
    auto& pages = *magic->contentView();
    pages.beginDragging();
    pages.dragBy({-512, 0});
    ui::Color half{0, 0, 0.5, 1};  // black normal, blue selected
    EXPECT_EQ(magic->categoryItemWithIndex(1)->titleColorForState(ui::ControlState::Normal), half);
    EXPECT_EQ(magic->categoryItemWithIndex(0)->titleColorForState(ui::ControlState::Selected), half);
    // "新闻" 61 wide at 0, "NBA" 52 wide at 61.
    EXPECT_EQ(magic->sliderView()->frame().origin.x, 30.5);
    EXPECT_EQ(magic->sliderView()->frame().size.width, 56.5);
}

// A host whose title items have transparent black titles.
class ClearTitleHost : public TraceMagicController {
public:
    using TraceMagicController::TraceMagicController;
    std::shared_ptr<ui::Button> magicViewCategoryItemForIndex(PXMagicView& view, size_t index) override {
        auto item = TraceMagicController::magicViewCategoryItemForIndex(view, index);
        item->setTitleColor(ui::Color::clearColor(), ui::ControlState::Normal);
        item->setTitleColor(ui::Color::clearColor(), ui::ControlState::Selected);
        return item;
    }
};

TEST_F(MagicLayoutTest, ClearTitleColoursLeaveNothingToBlend) {
    host = std::make_shared<ClearTitleHost>(trace);
    show();
    auto& pages = *magic->contentView();
    pages.beginDragging();
    pages.dragBy({-512, 0});
    EXPECT_EQ(magic->categoryItemWithIndex(1)->titleColorForState(ui::ControlState::Normal), ui::Color::clearColor());
    EXPECT_EQ(magic->sliderView()->frame().origin.x, 0);
}

// Page 0 passes its own pan gesture to the container it sits in.
class ForwardedPanTest : public MagicLayoutTest {
protected:
    void SetUp() override {
        MagicLayoutTest::SetUp();
        show();
        auto page = magic->viewControllerWithIndex(0);
        auto pan = std::make_shared<ui::PanGestureRecognizer>();
        std::weak_ptr<ui::ViewController> weakPage = page;
        pan->addTarget(this, [weakPage](ui::GestureRecognizer& g) {
            auto page = weakPage.lock();
            auto* host =
                page ? dynamic_cast<PXExtensionProtocal*>(ViewControllerMagic::magicController(*page)) : nullptr;
            if (host) host->magicView()->handlePanGesture(static_cast<ui::PanGestureRecognizer&>(g));
        });
        page->view()->addGestureRecognizer(pan);
    }
};

TEST_F(ForwardedPanTest, PanThatStartsVerticalNeverMovesThePages) {
    ui::TouchSimulator touches(window);
    int finger = touches.touchDown({500, 300});
    touches.moveTo(finger, {500, 330});
    touches.moveTo(finger, {300, 330});
    EXPECT_EQ(magic->contentView()->contentOffset().x, 0);
    touches.touchUp(finger);
    loop.advance(1);
    EXPECT_EQ(magic->contentView()->contentOffset().x, 0);
    EXPECT_EQ(magic->currentIndex(), 0);
}

TEST_F(ForwardedPanTest, FastFlingSwitchesOnePage) {
    ui::TouchSimulator touches(window);
    touches.swipe({800, 300}, {600, 300});
    loop.advance(1);
    EXPECT_EQ(magic->contentView()->contentOffset().x, 1024);
    EXPECT_EQ(magic->currentIndex(), 1);
}

TEST_F(ForwardedPanTest, SlowPanSettlesOnTheNearestPage) {
    ui::TouchSimulator touches(window);
    touches.drag({800, 300}, {400, 300}, 20, 2.0);
    loop.advance(1);
    EXPECT_EQ(magic->contentView()->contentOffset().x, 0);
    EXPECT_EQ(magic->currentIndex(), 0);
}

}  // namespace
}  // namespace magictest
