#include "tests/app/PXMagicView/MagicTestSupport.h"

#include "Classes/Helpers/PXMagicView/PXContentViewDataSource.h"
#include "Classes/Helpers/PXMagicView/ViewControllerMagic.h"
#include "platform/ui/Application.h"

namespace magictest {
namespace {

// Supplies pages as the application's data sources do: a cached one when
// there is one, else a new one; records which indexes were asked for.
class PageSource : public PXContentViewDataSource {
public:
    std::vector<size_t> asked;
    std::string identifier = "page";
    std::shared_ptr<ui::ViewController> contentViewViewControllerForIndex(PXContentView& view, size_t index) override {
        asked.push_back(index);
        auto page = identifier.empty() ? nullptr : view.dequeueReusableViewControllerWithIdentifier(identifier);
        return page ? page : std::make_shared<ui::ViewController>();
    }
};

class ContentViewTest : public MagicTest {
protected:
    void SetUp() override {
        MagicTest::SetUp();
        pages->setDataSource(&source);
        pages->setPagingEnabled(true);
    }
    void TearDown() override {
        pages->setDataSource(nullptr);
        MagicTest::TearDown();
    }
    void scrollTo(double x) {
        pages->setContentOffset({x, 0});
        pages->layoutIfNeeded();
    }
    std::vector<size_t> placedIndexes() const {
        std::vector<size_t> placed;
        for (size_t i = 0; i < pages->pageCount(); ++i) {
            if (pages->viewControllerWithIndex(static_cast<long>(i))) placed.push_back(i);
        }
        return placed;
    }

    PageSource source;
    std::shared_ptr<PXContentView> pages = ui::make<PXContentView>(ui::Rect{0, 44, 400, 300});
};

TEST_F(ContentViewTest, ReloadLaysOutOneSlotPerPageAndPlacesTheVisibleOne) {
    pages->setPageCount(3);
    pages->setCurrentIndex(1);
    pages->reloadData();
    EXPECT_EQ(pages->contentSize().width, 1200);
    EXPECT_EQ(pages->contentOffset().x, 400);
    EXPECT_EQ(pages->slotFrame(2), (ui::Rect{800, 0, 400, 300}));
    EXPECT_EQ(source.asked, (std::vector<size_t>{1}));
    auto page = pages->viewControllerWithIndex(1);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->view()->frame(), (ui::Rect{400, 0, 400, 300}));
    EXPECT_EQ(page->view()->superview(), pages.get());
    EXPECT_EQ(ViewControllerMagic::reuseIdentifier(*page), "page");
}

TEST_F(ContentViewTest, NoPagesAsksForNothingAndKeepsTheBoundsWidth) {
    pages->reloadData();
    EXPECT_TRUE(source.asked.empty());
    EXPECT_EQ(pages->contentSize().width, 400);
    EXPECT_EQ(pages->creatViewControllerWithIndex(0), nullptr);
}

TEST_F(ContentViewTest, HalfTurnKeepsBothPagesUntilTheOffsetRestsOnAPage) {
    pages->setPageCount(3);
    pages->reloadData();
    scrollTo(200);
    pages->creatViewControllerWithIndex(1);  // as the container does for the incoming page
    EXPECT_EQ(placedIndexes(), (std::vector<size_t>{0, 1}));
    scrollTo(100);  // dropped back, still mid-turn: nothing recycled
    EXPECT_EQ(placedIndexes(), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(pages->pageCache().pageCount("page"), 0u);
    scrollTo(0);
    EXPECT_EQ(placedIndexes(), (std::vector<size_t>{0}));
    EXPECT_EQ(pages->pageCache().pageCount("page"), 1u);
}

TEST_F(ContentViewTest, CachedPageComesBackOnceThenNone) {
    pages->setPageCount(2);
    pages->reloadData();
    auto second = pages->creatViewControllerWithIndex(1);
    pages->setNeedsLayout();
    pages->layoutIfNeeded();
    ASSERT_EQ(placedIndexes(), (std::vector<size_t>{0}));
    EXPECT_EQ(pages->dequeueReusableViewControllerWithIdentifier("page"), second);
    EXPECT_EQ(pages->dequeueReusableViewControllerWithIdentifier("page"), nullptr);
    EXPECT_EQ(pages->dequeueReusableViewControllerWithIdentifier("other"), nullptr);
}

TEST_F(ContentViewTest, MemoryWarningEmptiesTheCacheUntilPagesAreCachedAgain) {
    pages->setPageCount(3);
    pages->reloadData();
    pages->creatViewControllerWithIndex(1);
    pages->creatViewControllerWithIndex(2);
    pages->setNeedsLayout();
    pages->layoutIfNeeded();
    ASSERT_EQ(pages->pageCache().pageCount("page"), 2u);
    auto window = std::make_shared<ui::Window>();
    window->sendMemoryWarning();
    EXPECT_EQ(pages->dequeueReusableViewControllerWithIdentifier("page"), nullptr);
    pages->creatViewControllerWithIndex(1);
    pages->setNeedsLayout();
    pages->layoutIfNeeded();
    EXPECT_NE(pages->dequeueReusableViewControllerWithIdentifier("page"), nullptr);
}

TEST_F(ContentViewTest, PagesMadeWithoutADequeueAreReleasedNotCached) {
    source.identifier.clear();
    pages->setPageCount(2);
    pages->reloadData();
    std::weak_ptr<ui::ViewController> first = pages->viewControllerWithIndex(0);
    scrollTo(400);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(pages->pageCache().entryCount(), 0u);
}

TEST_F(ContentViewTest, MovingToTheCacheDetachesThePageFromItsParent) {
    auto host = std::make_shared<ui::ViewController>();
    pages->setPageCount(2);
    pages->reloadData();
    auto second = pages->creatViewControllerWithIndex(1);
    host->addChildViewController(second);
    pages->setNeedsLayout();
    pages->layoutIfNeeded();
    EXPECT_EQ(second->parentViewController(), nullptr);
    EXPECT_EQ(second->view()->superview(), nullptr);
    EXPECT_TRUE(host->childViewControllers().empty());
}

TEST(PageCacheTest, KeepsTenIdentifiersDroppingTheLeastRecentlyUsed) {
    PXPageCache cache(PXContentView::kPageCacheCountLimit);
    for (int i = 0; i < 10; ++i) cache.add("id" + std::to_string(i), std::make_shared<ui::ViewController>());
    auto page = cache.take("id0");  // id0 becomes the most recent
    ASSERT_NE(page, nullptr);
    cache.add("id0", page);
    cache.add("id0", page);  // a set holds a page once
    cache.add("id10", std::make_shared<ui::ViewController>());
    EXPECT_EQ(cache.entryCount(), 10u);
    EXPECT_EQ(cache.pageCount("id1"), 0u);  // the least recent went
    EXPECT_EQ(cache.pageCount("id2"), 1u);
    EXPECT_EQ(cache.pageCount("id0"), 1u);
}

}  // namespace
}  // namespace magictest
