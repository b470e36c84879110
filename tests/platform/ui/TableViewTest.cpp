#include <gtest/gtest.h>

#include <map>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

using namespace ui;

namespace {

// Rows numbered per section; counts the cells the factory made and records
// what the delegate heard.
class RowSource : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<int> rows{100};
    std::map<IndexPath, double> heights;
    int cellsMade = 0;
    std::vector<std::string> events;
    std::optional<IndexPath> refuse;

    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(rows.size()); }
    int numberOfRowsInSection(TableView&, int section) override { return rows[section]; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row", path);
        cell->textLabel().setText(std::to_string(path.section) + ":" + std::to_string(path.row));
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& path) override {
        auto it = heights.find(path);
        if (it == heights.end()) return std::nullopt;
        return it->second;
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& path) override {
        if (refuse == path) return std::nullopt;
        return path;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& p) override { events.push_back("select " + name(p)); }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& p) override { events.push_back("deselect " + name(p)); }
    void didHighlightRowAtIndexPath(TableView&, const IndexPath& p) override {
        events.push_back("highlight " + name(p));
    }
    void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath&) override { ++cellsEnded; }

    static std::string name(const IndexPath& p) { return std::to_string(p.section) + ":" + std::to_string(p.row); }
    int cellsEnded = 0;
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        table->registerCellFactory("row", [this](const std::string& id) {
            ++source.cellsMade;
            return std::make_shared<TableViewCell>(TableViewCellStyle::Default, id);
        });
        table->setDataSource(&source);
        table->setDelegate(&source);
    }
    void TearDown() override { foundation::RunLoop::main().resetForTesting(); }

    static std::vector<int> rowsOf(const std::vector<IndexPath>& paths) {
        std::vector<int> rows;
        for (auto& p : paths) rows.push_back(p.row);
        return rows;
    }
    static std::vector<int> range(int first, int last) {
        std::vector<int> rows;
        for (int r = first; r <= last; ++r) rows.push_back(r);
        return rows;
    }

    RowSource source;
    std::shared_ptr<TableView> table = make<TableView>(Rect{0, 0, 400, 700});
};

TEST_F(TableViewTest, ReloadMakesOnlyVisibleCellsAndScrollingReusesThem) {
    table->reloadData();
    // 700 / 44 = 15.9: rows 0..15 meet the visible area.
    EXPECT_EQ(source.cellsMade, 16);
    EXPECT_EQ(rowsOf(table->indexPathsForVisibleRows()), range(0, 15));
    EXPECT_EQ(table->contentSize(), (Size{400, 4400}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->frame(), (Rect{0, 132, 400, 44}));

    table->setContentOffset({0, 1000});
    // 1000 / 44 = 22.7 to 1700 / 44 = 38.6.
    EXPECT_EQ(rowsOf(table->indexPathsForVisibleRows()), range(22, 38));
    EXPECT_EQ(source.cellsMade, 17) << "one more row shows than before; the rest are reused";
    EXPECT_EQ(table->subviews().size(), 17u);
    EXPECT_EQ(source.cellsEnded, 16);

    for (double y = 1000; y <= 3700; y += 50) table->setContentOffset({0, y});
    EXPECT_EQ(source.cellsMade, 17);
    auto last = table->cellForRowAtIndexPath({0, 99});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->textLabel().text(), "0:99");

    table->reloadData();
    EXPECT_EQ(source.cellsMade, 17) << "a reload asks again but reuses the cells it had";
}

TEST_F(TableViewTest, HeightsSectionsAndHeadersLayOutInOrder) {
    source.rows = {2, 3};
    source.heights[{0, 1}] = 100;
    table->setSectionHeaderHeight(30);
    auto header = make<View>(Rect{0, 0, 10, 50});
    table->setTableHeaderView(header);
    table->reloadData();
    // Plain sections without header view or title have no header.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), (Rect{0, 50, 400, 44}));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), (Rect{0, 94, 400, 100}));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), (Rect{0, 194, 400, 44}));
    EXPECT_EQ(table->rectForSection(1), (Rect{0, 194, 400, 132}));
    EXPECT_EQ(header->frame(), (Rect{0, 0, 400, 50}));
    EXPECT_EQ(table->contentSize().height, 326);
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 150}), (IndexPath{0, 1}));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 400}), std::nullopt);
}

TEST_F(TableViewTest, TapSelectsWithDelegateConsentAndDeselectsThePrevious) {
    table->reloadData();
    table->tapRowAtIndexPath({0, 2});
    table->tapRowAtIndexPath({0, 5});
    EXPECT_EQ(source.events,
              (std::vector<std::string>{"highlight 0:2", "select 0:2", "highlight 0:5", "deselect 0:2", "select 0:5"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 5})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());

    source.events.clear();
    source.refuse = IndexPath{0, 7};
    table->tapRowAtIndexPath({0, 7});
    EXPECT_EQ(source.events, (std::vector<std::string>{"highlight 0:7"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));

    // Selection by code tells nobody and survives scrolling the cell away.
    source.events.clear();
    table->selectRowAtIndexPath(IndexPath{0, 60}, false, TableViewScrollPosition::Top);
    EXPECT_TRUE(source.events.empty());
    EXPECT_EQ(table->contentOffset().y, 60 * 44);
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 60})->isSelected());
    table->deselectRowAtIndexPath({0, 60}, false);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableViewTest, InsertAndDeleteMoveTheSelectionWithTheRows) {
    source.rows = {10};
    table->reloadData();
    table->selectRowAtIndexPath(IndexPath{0, 4}, false, TableViewScrollPosition::None);
    source.rows = {12};
    table->insertRowsAtIndexPaths({{0, 1}, {0, 8}}, TableViewRowAnimation::Automatic);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));
    source.rows = {11};
    table->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 4}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 11);
    EXPECT_EQ(table->contentSize().height, 11 * 44);
    source.rows = {10};
    table->deleteRowsAtIndexPaths({{0, 4}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableViewTest, ScrollToRowPositionsAndUnregisteredIdentifier) {
    table->reloadData();
    table->scrollToRowAtIndexPath({0, 50}, TableViewScrollPosition::Middle, false);
    EXPECT_EQ(table->contentOffset().y, 50 * 44 + 22 - 350);
    table->scrollToRowAtIndexPath({0, 99}, TableViewScrollPosition::Top, false);
    EXPECT_EQ(table->contentOffset().y, 4400 - 700) << "limited to the end of the content";
    table->scrollToRowAtIndexPath({0, 0}, TableViewScrollPosition::None, true);
    foundation::RunLoop::main().advance(ScrollView::kAnimationDuration + 0.05);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_THROW(table->dequeueReusableCellWithIdentifier("other", {0, 0}), std::invalid_argument);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("other"), nullptr);
}

}  // namespace
