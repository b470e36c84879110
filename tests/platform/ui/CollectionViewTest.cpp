#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"

using namespace ui;

namespace {

class Grid : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    std::vector<int> items{10};
    int made = 0;
    std::vector<std::string> events;
    std::optional<Size> bigFirst;

    int numberOfSectionsInCollectionView(CollectionView&) override { return static_cast<int>(items.size()); }
    int numberOfItemsInSection(CollectionView&, int section) override { return items[section]; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view, const IndexPath& p) override {
        return view.dequeueReusableCellWithReuseIdentifier("day", p);
    }
    std::shared_ptr<CollectionViewReusableView> viewForSupplementaryElementOfKind(CollectionView& view,
                                                                                  const std::string& kind,
                                                                                  const IndexPath& p) override {
        return view.dequeueReusableSupplementaryViewOfKind(kind, "title", p);
    }
    std::optional<Size> sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, const IndexPath& p) override {
        if (p.row == 0 && bigFirst) return bigFirst;
        return std::nullopt;
    }
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath& p) override {
        events.push_back("select " + std::to_string(p.row));
    }
    void didDeselectItemAtIndexPath(CollectionView&, const IndexPath& p) override {
        events.push_back("deselect " + std::to_string(p.row));
    }
};

class CollectionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        // The match calendar's grid: 84 x 79 days, 6 apart, insets 6 / 13.
        layout->itemSize = {84, 79};
        layout->minimumInteritemSpacing = 6;
        layout->minimumLineSpacing = 6;
        layout->sectionInset = {6, 13, 6, 13};
        view = make<CollectionView>(Rect{0, 0, 652, 568}, layout);
        view->registerCellFactory("day", [this](const std::string& id) {
            ++grid.made;
            return std::make_shared<CollectionViewCell>(id);
        });
        view->registerSupplementaryClass<CollectionViewReusableView>(kCollectionElementKindSectionHeader, "title");
        view->setDataSource(&grid);
        view->setDelegate(&grid);
    }
    void TearDown() override { foundation::RunLoop::main().resetForTesting(); }

    Rect frameOf(int item, int section = 0) { return view->layoutAttributesForItemAtIndexPath({section, item})->frame; }

    Grid grid;
    std::shared_ptr<CollectionViewFlowLayout> layout = std::make_shared<CollectionViewFlowLayout>();
    std::shared_ptr<CollectionView> view;
};

TEST_F(CollectionViewTest, FlowLayoutJustifiesFullLinesAndLeavesTheLastAtMinimumSpacing) {
    view->reloadData();
    double spacing = 6 + 2.0 / 6;  // 626 points hold 7 days with 2 to spare
    EXPECT_EQ(frameOf(0), (Rect{13, 6, 84, 79}));
    EXPECT_DOUBLE_EQ(frameOf(1).origin.x, 13 + 84 + spacing);
    EXPECT_DOUBLE_EQ(frameOf(6).maxX(), 652 - 13);
    EXPECT_EQ(frameOf(7), (Rect{13, 91, 84, 79}));
    EXPECT_EQ(frameOf(9), (Rect{193, 91, 84, 79}));
    EXPECT_EQ(view->contentSize(), (Size{652, 6 + 79 + 6 + 79 + 6}));
    EXPECT_EQ(view->visibleCells().size(), 10u);
    EXPECT_EQ(view->indexPathForItemAtPoint({200, 100}), (IndexPath{0, 9}));
    EXPECT_EQ(view->indexPathForItemAtPoint({290, 100}), std::nullopt);
}

TEST_F(CollectionViewTest, SectionsStackWithHeadersAndTallItemsCentreTheirLine) {
    grid.items = {3, 2};
    grid.bigFirst = Size{84, 99};
    layout->headerReferenceSize = {0, 30};
    view->reloadData();
    EXPECT_EQ(view->supplementaryViewForElementKind(kCollectionElementKindSectionHeader, {1, 0})->frame(),
              (Rect{0, 30 + 6 + 99 + 6, 652, 30}));
    EXPECT_EQ(frameOf(0), (Rect{13, 36, 84, 99}));
    EXPECT_EQ(frameOf(1), (Rect{103, 46, 84, 79})) << "centred in the 99-point line";
    EXPECT_EQ(frameOf(0, 1), (Rect{13, 141 + 30 + 6, 84, 99}));
}

TEST_F(CollectionViewTest, HorizontalStripScrollsColumnsAndReusesCells) {
    layout->scrollDirection = CollectionViewScrollDirection::Horizontal;
    layout->itemSize = {161, 100};
    layout->sectionInset = {};
    layout->minimumLineSpacing = 10;
    grid.items = {40};
    view->setFrame({0, 0, 575, 100});
    view->reloadData();
    EXPECT_EQ(frameOf(3), (Rect{3 * 171, 0, 161, 100}));
    EXPECT_EQ(view->contentSize(), (Size{40 * 171 - 10, 100}));
    EXPECT_EQ(view->indexPathsForVisibleItems().size(), 4u);  // 575 / 171 = 3.4
    int made = grid.made;
    for (double x = 0; x <= 40 * 171 - 10 - 575; x += 40) view->setContentOffset({x, 0});
    EXPECT_LE(grid.made, made + 1);
    view->scrollToItemAtIndexPath({0, 20}, CollectionViewScrollPosition::Left, false);
    EXPECT_EQ(view->contentOffset().x, 20 * 171);
    EXPECT_TRUE(view->cellForItemAtIndexPath({0, 20}));
}

TEST_F(CollectionViewTest, TapSelectsOneItemAtATime) {
    view->reloadData();
    view->tapItemAtIndexPath({0, 2});
    view->tapItemAtIndexPath({0, 4});
    EXPECT_EQ(grid.events, (std::vector<std::string>{"select 2", "deselect 2", "select 4"}));
    EXPECT_TRUE(view->cellForItemAtIndexPath({0, 4})->isSelected());
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 4}}));
    grid.items = {3};
    view->deleteItemsAtIndexPaths({{0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}});
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
    EXPECT_EQ(view->visibleCells().size(), 3u);
    EXPECT_THROW(view->dequeueReusableCellWithReuseIdentifier("nope", {0, 0}), std::invalid_argument);
}

}  // namespace
