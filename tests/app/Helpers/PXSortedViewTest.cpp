#include <gtest/gtest.h>

#include "Classes/Helpers/PXSortedView/PXSorted.h"
#include "Classes/Helpers/PXSortedView/PXSortedView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"

namespace {

// The followed-competitions editor's use: labelled cells of 92 x 92 whose
// order the data source keeps.
struct Editor : PXSortedViewDataSource, PXSortedViewDelegate {
    std::vector<std::string> items{"A", "B", "C", "D", "E", "F", "G", "H"};
    std::vector<std::pair<long, long>> moves;
    std::vector<long> selected;
    std::vector<double> heights;
    int sortingStarts = 0;
    long numberOfCellsInsortedView(PXSortedView&) override { return static_cast<long>(items.size()); }
    std::shared_ptr<ui::View> sortedViewCellAtIndex(PXSortedView& grid, size_t index) override {
        auto cell = std::dynamic_pointer_cast<ui::Label>(grid.dequeueReusableCellWithIdentifier("sorted.identifier"));
        if (!cell) cell = std::make_shared<ui::Label>();
        cell->setText(items.at(index));
        return cell;
    }
    void sortedViewMoveItemAtIndex(PXSortedView&, long from, long to) override {
        moves.push_back({from, to});
        auto item = items[from];
        items.erase(items.begin() + from);
        items.insert(items.begin() + to, item);
    }
    void sortedViewDidSelectedCellAtIndex(PXSortedView&, long index) override { selected.push_back(index); }
    void sortedViewContentHeightDidChange(PXSortedView&, double height) override { heights.push_back(height); }
    void sortedViewWillBeginSorting(PXSortedView&) override { ++sortingStarts; }
};

class PXSortedViewTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        foundation::Clock::useVirtual();
        show(600);
    }
    void TearDown() override { apptest::resetAppState(); }
    void show(double width) {
        grid = std::make_shared<PXSortedView>(ui::Rect{0, 0, width, 400});
        grid->setItemSize({92, 92});
        grid->setItemSpace(46);
        grid->setLineSpace(46);
        grid->setEdgeInsets({25, 47, 25, 47});
        grid->setClipsToBounds(true);
        grid->setKeepGesture(true);
        grid->dataSource = editor;
        grid->delegate = editor;
        auto root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->view()->addSubview(grid);
        window->layoutIfNeeded();
        grid->reloadData();
        advance(0.1);
    }
    void advance(double seconds) { foundation::RunLoop::main().advance(seconds); }
    ui::Point slotCentre(long position) const {
        const auto& slot = grid->contentView()->frameList().at(position);
        return grid->contentView()->convertPointTo({slot.midX(), slot.midY()}, nullptr);
    }
    std::vector<std::string> shownOrder() const {
        std::vector<std::string> texts;
        for (long position = 0; position < static_cast<long>(editor->items.size()); ++position) {
            auto cell = std::dynamic_pointer_cast<ui::Label>(grid->sortedCellAtIndex(position));
            texts.push_back(cell ? cell->text() : "-");
        }
        return texts;
    }
    // Long-presses the cell at one slot, drags it over the others in steps and lifts it.
    void drag(long from, std::vector<long> over, bool cancel = false) {
        ui::TouchSimulator touches(window);
        int finger = touches.touchDown(slotCentre(from));
        ASSERT_GE(finger, 0);
        advance(0.6);
        for (long position : over) {
            auto target = slotCentre(position);
            for (int step = 1; step <= 4; ++step) {
                auto start = slotCentre(from);
                touches.moveTo(finger,
                               {start.x + (target.x - start.x) * step / 4, start.y + (target.y - start.y) * step / 4});
                advance(0.02);
            }
            from = position;
        }
        if (cancel)
            touches.cancel(finger);
        else
            touches.touchUp(finger);
        advance(1);
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Window::screenBounds());
    std::shared_ptr<Editor> editor = std::make_shared<Editor>();
    std::shared_ptr<PXSortedView> grid;
};

TEST_F(PXSortedViewTest, SpacingWidensSoTheColumnsFillTheWidth) {
    struct Case {
        double width;
        double spacing;
        double secondColumnX;
    };
    // 600 holds four columns exactly; 700 holds four with room to spare,
    // spread over the three gaps: (700 - 94 - 4 * 92) / 3.
    const double widened = (700.0 - 94 - 4 * 92) / 3;
    const Case cases[] = {{600, 46, 47 + 92 + 46}, {700, widened, 47 + 92 + widened}};
    for (const auto& c : cases) {
        show(c.width);
        EXPECT_DOUBLE_EQ(grid->itemSpace(), c.spacing) << c.width;
        const auto& slots = grid->contentView()->frameList();
        ASSERT_EQ(slots.size(), 8u);
        EXPECT_DOUBLE_EQ(slots[1].origin.x, c.secondColumnX);
        EXPECT_EQ(slots[4], (ui::Rect{47, 25 + 92 + 46, 92, 92})) << c.width;
        EXPECT_DOUBLE_EQ(slots[3].maxX() + 47, c.width);
        grid->setNeedsLayout();  // later layouts keep the same spacing
        window->layoutIfNeeded();
        grid->reloadData();
        EXPECT_DOUBLE_EQ(grid->itemSpace(), c.spacing) << c.width;
    }
    show(92 + 47 + 47 - 1);  // narrower than one cell and its insets
    EXPECT_TRUE(grid->visibleCells().empty());
}

TEST_F(PXSortedViewTest, ADragMovesTheItemAndTellsTheDelegate) {
    drag(0, {2});
    EXPECT_EQ(editor->sortingStarts, 1);
    EXPECT_EQ(editor->moves, (std::vector<std::pair<long, long>>{{0, 2}}));
    EXPECT_EQ(editor->items, (std::vector<std::string>{"B", "C", "A", "D", "E", "F", "G", "H"}));
    EXPECT_EQ(shownOrder(), editor->items);
    EXPECT_EQ(grid->sortedCellAtIndex(2)->frame(), grid->contentView()->frameList()[2]);
    for (long position = 0; position < 8; ++position)
        EXPECT_EQ(grid->sortedCellAtIndex(position)->tag(), 1000 + position);

    drag(5, {4, 1});  // backwards, over two slots
    EXPECT_EQ(editor->moves.back(), (std::pair<long, long>{5, 1}));
    EXPECT_EQ(shownOrder(), editor->items);
    EXPECT_EQ(editor->items[1], "F");
}

TEST_F(PXSortedViewTest, StationsBannedCellsReleaseInPlaceAndCancel) {
    grid->setStationItems({3});
    grid->reloadData();
    drag(0, {2, 3});  // the station leaves the destination at 2
    EXPECT_EQ(editor->moves, (std::vector<std::pair<long, long>>{{0, 2}}));
    EXPECT_FALSE(grid->sortedCellAtIndex(3)->isUserInteractionEnabled());

    editor->moves.clear();
    drag(1, {});  // released on its own slot
    drag(4, {6}, true);
    EXPECT_TRUE(editor->moves.empty());

    editor->selected.clear();
    PXSorted::vt_setBanLongPress(grid->sortedCellAtIndex(1), true);
    drag(1, {2});
    EXPECT_TRUE(editor->moves.empty());
    ui::TouchSimulator(window).tap(slotCentre(1));
    advance(0.5);
    EXPECT_EQ(editor->selected, std::vector<long>{1});
}

TEST_F(PXSortedViewTest, ContentHeightNoticeIsSentOnceLaterAndOnlyOnChange) {
    ASSERT_FALSE(editor->heights.empty());
    EXPECT_EQ(editor->heights.back(), 25 + 92 + 46 + 92 + 25);
    editor->heights.clear();
    double fromBlock = 0;
    grid->contentHeightDidChange([&](double height) { fromBlock = height; });
    editor->items.push_back("I");
    grid->reloadData();
    EXPECT_TRUE(editor->heights.empty());  // not before the next turn of the main queue
    advance(0.1);
    EXPECT_EQ(editor->heights, std::vector<double>{25 + 3 * 92 + 2 * 46 + 25});
    EXPECT_EQ(fromBlock, editor->heights.back());
    grid->reloadData();  // the same rows
    advance(0.1);
    EXPECT_EQ(editor->heights, std::vector<double>{25 + 3 * 92 + 2 * 46 + 25});
}

}  // namespace
