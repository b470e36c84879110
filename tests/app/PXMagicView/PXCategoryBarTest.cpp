#include "tests/app/PXMagicView/MagicTestSupport.h"

#include "Classes/Helpers/PXMagicView/PXCategoryBarDatasource.h"

namespace magictest {
namespace {

class ItemSource : public PXCategoryBarDatasource {
public:
    int made = 0;
    std::shared_ptr<ui::Button> categoryBarCategoryItemForIndex(PXCategoryBar& bar, size_t) override {
        auto item = bar.dequeueReusableCatItemWithIdentifier("item");
        if (!item) {
            item = ui::make<ui::Button>();
            ++made;
        }
        return item;
    }
};

struct FramesCase {
    const char* name;
    PXLayoutStyle style;
    bool autoResizing;
    std::vector<ui::Rect> frames;
    double contentWidth;
};

class CategoryBarFramesTest : public ::testing::TestWithParam<FramesCase> {};

// Titles of 2 CJK, 3 Latin and 4 CJK characters in the 18-point item font
// (CJK 1 em, Latin 0.5 em); a 300 x 44 bar with insets 4, 10, 2, 6.
TEST_P(CategoryBarFramesTest, ItemFramesFollowTheLayoutStyle) {
    const FramesCase& c = GetParam();
    ItemSource source;
    auto bar = ui::make<PXCategoryBar>(ui::Rect{0, 0, 300, 44});
    bar->setDatasource(&source);
    bar->setCatNames({"新闻", "NBA", "中超联赛"});
    bar->setNavigationInset({4, 10, 2, 6});
    bar->setLayoutStyle(c.style);
    bar->setAutoResizing(c.autoResizing);
    bar->setItemWidth(80);
    bar->reloadData();
    for (size_t i = 0; i < c.frames.size(); ++i) {
        ui::Rect f = bar->itemFrameWithIndex(i);
        EXPECT_NEAR(f.origin.x, c.frames[i].origin.x, 1e-9) << i;
        EXPECT_EQ(f.origin.y, c.frames[i].origin.y) << i;
        EXPECT_NEAR(f.size.width, c.frames[i].size.width, 1e-9) << i;
        EXPECT_EQ(f.size.height, c.frames[i].size.height) << i;
    }
    EXPECT_NEAR(bar->contentSize().width, c.contentWidth, 1e-9);
    EXPECT_EQ(bar->itemFrameWithIndex(3), ui::Rect{});
}

const double kDivided = (300.0 - 16) / 3;

INSTANTIATE_TEST_SUITE_P(
    Styles, CategoryBarFramesTest,
    ::testing::Values(
        FramesCase{"TextWidthPlusBorder",
                   PXLayoutStyleDefault,
                   false,
                   {{10, 4, 61, 38}, {71, 4, 52, 38}, {123, 4, 97, 38}},
                   226},
        FramesCase{"AutoDivide",
                   PXLayoutStyleAutoDivide,
                   false,
                   {{10, 4, kDivided, 38}, {10 + kDivided, 4, kDivided, 38}, {10 + 2 * kDivided, 4, kDivided, 38}},
                   300},
        FramesCase{"Custom", PXLayoutStyleCustom, false, {{10, 4, 80, 38}, {90, 4, 80, 38}, {170, 4, 80, 38}}, 256},
        FramesCase{"AutoResizingWins",
                   PXLayoutStyleCustom,
                   true,
                   {{10, 4, kDivided, 38}, {10 + kDivided, 4, kDivided, 38}, {10 + 2 * kDivided, 4, kDivided, 38}},
                   300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CategoryBarTest, KeepsOnlyItemsOnScreenTaggedByIndexAndReusesThem) {
    ItemSource source;
    auto bar = ui::make<PXCategoryBar>(ui::Rect{0, 0, 250, 44});
    bar->setDatasource(&source);
    bar->setLayoutStyle(PXLayoutStyleCustom);
    bar->setItemWidth(100);
    bar->setCatNames({"a", "b", "c", "d", "e"});
    bar->reloadData();
    EXPECT_EQ(source.made, 3);  // items 0..2 meet the 250-point view
    EXPECT_EQ(bar->itemWithIndex(2)->tag(), 1002);
    EXPECT_EQ(bar->itemWithIndex(3), nullptr);
    EXPECT_TRUE(bar->selectedItem()->isSelected());
    bar->setContentOffset({300, 0});
    bar->layoutIfNeeded();
    EXPECT_EQ(source.made, 3);  // items 3 and 4 come from the pool
    EXPECT_EQ(bar->itemWithIndex(2), nullptr);
    EXPECT_EQ(bar->itemWithIndex(4)->tag(), 1004);
    EXPECT_EQ(bar->itemWithIndex(4)->frame(), (ui::Rect{400, 0, 100, 44}));
    // The identifier does not pick among idle items.
    EXPECT_NE(bar->dequeueReusableCatItemWithIdentifier("any other"), nullptr);
}

TEST(CategoryBarTest, NoTitlesLeaveTheFramesEmpty) {
    ItemSource source;
    auto bar = ui::make<PXCategoryBar>(ui::Rect{0, 0, 250, 44});
    bar->setDatasource(&source);
    bar->setContentSize({123, 0});
    bar->reloadData();
    EXPECT_EQ(bar->frameCount(), 0u);
    EXPECT_EQ(bar->contentSize().width, 123);
    EXPECT_EQ(source.made, 0);
}

}  // namespace
}  // namespace magictest
