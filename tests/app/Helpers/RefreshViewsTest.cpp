#include <gtest/gtest.h>

#include "Classes/Helpers/Refresh/WNRefreshCollectionView.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

using ui::make;

// A list page: rows of 44 points, counting the refreshes it hears.
class ListPage : public WNRefreshTableViewDelegate, public ui::TableViewDataSource {
public:
    int rows = 20;
    std::vector<std::string> heard;
    ui::ScrollView* sender = nullptr;

    int numberOfRowsInSection(ui::TableView&, int) override { return rows; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return make<ui::TableViewCell>();
    }
    void startHeadRefreshToDo(ui::ScrollView& view) override {
        heard.push_back("head");
        sender = &view;
    }
    void startFootRefreshToDo(ui::ScrollView& view) override {
        heard.push_back("foot");
        sender = &view;
    }
};

class GridPage : public WNRefreshCollectionViewDelegate, public ui::CollectionViewDataSource {
public:
    std::vector<std::string> heard;
    int numberOfItemsInSection(ui::CollectionView&, int) override { return 0; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override {
        return nullptr;
    }
    void startHeadRefreshToDo(ui::ScrollView&) override { heard.push_back("head"); }
    void startFootRefreshToDo(ui::ScrollView&) override { heard.push_back("foot"); }
};

// Hears only header refreshes.
class HeaderOnlyPage : public WNRefreshScrollViewDelegate {
public:
    int headers = 0;
    bool startHeaderRefreshToDo(WNRefreshScrollView&) override {
        ++headers;
        return true;
    }
};

class RefreshViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        loop.resetForTesting();
    }
    void TearDown() override {
        loop.resetForTesting();
        foundation::Clock::useReal();
    }
    std::shared_ptr<WNRefreshTableView> makeTable(long type, bool refreshNow = false) {
        auto table = make<WNRefreshTableView>(ui::Rect{0, 0, 320, 400}, ui::TableViewStyle::Plain, refreshNow, type);
        table->setDataSource(&page);
        table->setDelegate(&page);
        table->reloadData();
        table->layoutIfNeeded();
        return table;
    }
    void settle() { loop.advance(2); }

    foundation::RunLoop& loop = foundation::RunLoop::main();
    ListPage page;
};

TEST_F(RefreshViewsTest, RefreshNowReachesTheDelegateSetAfterCreation) {
    auto table = makeTable(WNRefreshViewTypeBoth, true);
    ASSERT_TRUE(table->header() && table->footer());
    EXPECT_TRUE(table->header()->isRefreshing());
    EXPECT_TRUE(page.heard.empty());
    settle();
    EXPECT_EQ(page.heard, std::vector<std::string>{"head"});
    EXPECT_EQ(page.sender, table.get());
    EXPECT_EQ(table->contentInset().top, RefreshGifHeader::kHeight);
    table->endHeadRefresh();
    EXPECT_EQ(table->header()->state(), RefreshState::Idle);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
    // The table's own extras: no trailing separators, no separator inset.
    EXPECT_TRUE(table->tableFooterView());
    EXPECT_EQ(table->separatorInset(), ui::EdgeInsets{});
}

TEST_F(RefreshViewsTest, PullingPastTheHeaderAndLettingGoRefreshes) {
    auto table = makeTable(WNRefreshViewTypeHeader);
    table->beginDragging();
    table->dragBy({0, 60});  // half speed past the edge: 30 points, not enough
    EXPECT_EQ(table->header()->state(), RefreshState::Idle);
    table->dragBy({0, 100});
    EXPECT_EQ(table->header()->state(), RefreshState::Pulling);
    table->endDragging();
    settle();
    EXPECT_EQ(page.heard, std::vector<std::string>{"head"});
    EXPECT_TRUE(table->header()->isRefreshing());
    EXPECT_EQ(table->contentOffset().y, -RefreshGifHeader::kHeight);  // header kept in view
    EXPECT_TRUE(table->header()->gifView().isAnimating());
    table->endHeadRefresh();
    settle();
    EXPECT_EQ(table->contentOffset().y, 0);

    table->simulateDrag({0, 60});  // a short pull springs back
    settle();
    EXPECT_EQ(page.heard.size(), 1u);
}

TEST_F(RefreshViewsTest, ReachingTheEndLoadsMoreOnlyWhileTheFooterShows) {
    auto table = makeTable(WNRefreshViewTypeBoth);
    auto scrollToEnd = [&] {
        table->setContentOffset({0, 0});
        table->setContentOffset(table->maximumContentOffset());
        settle();
    };
    ASSERT_TRUE(table->footer()->isHidden());
    scrollToEnd();
    EXPECT_TRUE(page.heard.empty());

    table->showFooter();
    EXPECT_EQ(table->contentInset().bottom, RefreshAutoGifFooter::kHeight);
    scrollToEnd();
    EXPECT_EQ(page.heard, std::vector<std::string>{"foot"});
    EXPECT_EQ(table->footer()->frame().origin.y, 20 * 44);
    table->endFootRefresh();

    table->setAutomaticallyRefresh(false);
    EXPECT_FALSE(table->automaticallyRefresh());
    scrollToEnd();
    EXPECT_EQ(page.heard.size(), 1u);

    table->setAutomaticallyRefresh(true);
    table->hiddenFooter();
    EXPECT_EQ(table->contentInset().bottom, 0);
    scrollToEnd();
    EXPECT_EQ(page.heard.size(), 1u);
}

TEST_F(RefreshViewsTest, TheTypeDecidesWhichControlsExist) {
    struct Case {
        long type;
        bool header, footer;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, false, false}};
    for (const auto& c : cases) {
        auto view = make<WNRefreshScrollView>(ui::Rect{0, 0, 320, 400}, true, c.type);
        HeaderOnlyPage listener;
        view->setRefreshDelegate(&listener);
        settle();
        EXPECT_EQ(bool(view->header()), c.header) << c.type;
        EXPECT_EQ(bool(view->footer()), c.footer) << c.type;
        if (view->footer()) {
            EXPECT_TRUE(view->footer()->isHidden());
        }
        // refreshNow begins a refresh only where there is a header.
        EXPECT_EQ(listener.headers, c.header ? 1 : 0) << c.type;
        // Without the controls these change nothing.
        view->showFooter();
        view->hiddenHeader();
        view->startHeadRefresh();
        view->setView(1, "x", 1);
        EXPECT_EQ(view->automaticallyRefresh(), c.footer);
        view->setRefreshDelegate(nullptr);
    }
}

TEST_F(RefreshViewsTest, UnheardRefreshesEndAtOnce) {
    auto view = make<WNRefreshScrollView>(ui::Rect{0, 0, 320, 400}, false, WNRefreshViewTypeBoth);
    HeaderOnlyPage listener;
    view->setRefreshDelegate(&listener);
    view->startFootRefresh();
    EXPECT_TRUE(view->footer()->isRefreshing());
    settle();
    EXPECT_FALSE(view->footer()->isRefreshing());

    view->setRefreshDelegate(nullptr);
    view->startHeadRefresh();
    settle();
    EXPECT_FALSE(view->header()->isRefreshing());
    EXPECT_EQ(listener.headers, 0);

    // A table whose delegate does not hear refreshes.
    auto table =
        make<WNRefreshTableView>(ui::Rect{0, 0, 320, 400}, ui::TableViewStyle::Plain, true, WNRefreshViewTypeHeader);
    settle();
    EXPECT_FALSE(table->header()->isRefreshing());
}

TEST_F(RefreshViewsTest, TitlesAndFrames) {
    auto view = make<WNRefreshScrollView>(ui::Rect{0, 0, 320, 400}, false, WNRefreshViewTypeBoth);
    view->setView(1, "下拉刷新", 1);
    view->setView(2, "加载中", 3);
    view->setView(3, "ignored", 1);
    EXPECT_EQ(view->header()->titleForState(RefreshState::Idle), "下拉刷新");
    EXPECT_EQ(view->header()->stateLabel().text(), "下拉刷新");
    EXPECT_EQ(view->footer()->titleForState(RefreshState::Refreshing), "加载中");
    EXPECT_EQ(view->footer()->titleForState(RefreshState::Idle), "");
    EXPECT_TRUE(view->header()->stateLabel().isHidden());
    EXPECT_TRUE(view->header()->lastUpdatedTimeLabel().isHidden());

    const auto& frames = view->header()->imagesForState(RefreshState::Pulling);
    ASSERT_EQ(frames.size(), 16u);
    EXPECT_EQ(frames.front()->name(), "001");
    EXPECT_EQ(frames.back()->name(), "016");
    EXPECT_EQ(view->footer()->imagesForState(RefreshState::Refreshing).size(), 16u);
    EXPECT_TRUE(view->footer()->imagesForState(RefreshState::Idle).empty());
}

TEST_F(RefreshViewsTest, CollectionViewRemovesAndRemakesItsControls) {
    GridPage grid;
    auto view = make<WNRefreshCollectionView>(ui::Rect{0, 0, 320, 400}, make<ui::CollectionViewFlowLayout>(), false,
                                              WNRefreshViewTypeBoth);
    view->setDataSource(&grid);
    view->setDelegate(&grid);
    view->showFooter();
    view->setContentInset({0, 0, 70, 0});
    auto oldFooter = view->footer();
    view->hiddenFooter();
    EXPECT_FALSE(view->footer());
    EXPECT_EQ(view->contentInset().bottom, 0);
    EXPECT_EQ(oldFooter->superview(), nullptr);
    view->showFooter();
    ASSERT_TRUE(view->footer());
    EXPECT_NE(view->footer(), oldFooter);
    EXPECT_FALSE(view->footer()->isHidden());
    EXPECT_EQ(view->footer()->imagesForState(RefreshState::Refreshing).size(), 16u);

    view->hiddenHeader();
    EXPECT_FALSE(view->header());
    view->startHeadRefresh();
    view->showHeader();
    ASSERT_TRUE(view->header());
    view->startHeadRefresh();
    settle();
    EXPECT_EQ(grid.heard, std::vector<std::string>{"head"});
    view->endHeadRefresh();
    view->startFootRefresh();
    settle();
    EXPECT_EQ(grid.heard.back(), "foot");
    view->endFootFefresh();
    EXPECT_FALSE(view->footer()->isRefreshing());

    // A grid shorter than its view loads more when pushed up and let go.
    view->simulateDrag({0, -100});
    settle();
    EXPECT_EQ(grid.heard, (std::vector<std::string>{"head", "foot", "foot"}));
}

}  // namespace
