#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Mine/Collection/WNCollectBaseCell.h"
#include "Classes/Mine/Collection/WNGatherCollectionViewController.h"
#include "Classes/Mine/Collection/WNGatherEmptyCollectView.h"
#include "Classes/Mine/Collection/WNHeaderReusableView.h"
#include "Classes/Topic/WNTopicDetailViewController.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/TopicDetail.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Window.h"
#include "tests/app/EventRecorder.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

// My favourites in a navigation controller on a window, over a store that
// holds the collected news, albums and topics each test makes.
class FavouritesPageTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        for (const char* entity : {News::kEntityName, TopicDetail::kEntityName})
            livetest::context().deleteAllMatching(entity, coredata::Predicate::constant(true));
        events = apptest::EventRecorder::install();
        edits = foundation::NotificationCenter::defaultCenter().addObserver(
            kEditOrderAndCollect, nullptr, [this](const foundation::Notification&) { ++editPosts; });
    }
    void TearDown() override {
        foundation::NotificationCenter::defaultCenter().removeObserver(edits);
        window.reset();
        navigation.reset();
        page.reset();
        ui::AlertView::resetForTesting();
        LiveStoreTest::TearDown();
    }
    void collectNews(int64_t id, int collectType = News::kCollectNews) {
        livetest::context().importObject(News::kEntityName, {{"id", id},
                                                             {"name", "收藏" + std::to_string(id)},
                                                             {"isCollected", true},
                                                             {"collectType", collectType},
                                                             {"createTime", "20261216083000"}});
    }
    void collectTopic(int64_t id) {
        livetest::context().importObject(TopicDetail::kEntityName,
                                         {{"id", id},
                                          {"title", "专题" + std::to_string(id)},
                                          {"isCollected", true},
                                          {"videos", {{{"id", id * 10}, {"name", "第一段"}}}}});
    }
    void open() {
        ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
        page = std::make_shared<WNGatherCollectionViewController>();
        navigation = std::make_shared<ui::NavigationController>(page);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    std::vector<std::string> titles() {
        std::vector<std::string> names;
        for (const auto& section : page->listArray) names.push_back(section.title);
        return names;
    }
    // Scrolled into view first: only visible headers and cells exist.
    std::shared_ptr<WNHeaderReusableView> header(int index) {
        window->layoutIfNeeded();
        auto& grid = *page->myCollectionView;
        if (grid.numberOfItemsInSection(index) > 0) {
            grid.scrollToItemAtIndexPath({index, 0}, ui::CollectionViewScrollPosition::Bottom, false);
        } else {  // an empty section's header: the grid's end
            double end = grid.contentSize().height - grid.bounds().size.height;
            grid.setContentOffset({0, std::max(0.0, end)});
        }
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<WNHeaderReusableView>(page->myCollectionView->supplementaryViewForElementKind(
            ui::kCollectionElementKindSectionHeader, {index, 0}));
    }
    std::shared_ptr<WNCollectBaseCell> cell(int section, int row) {
        window->layoutIfNeeded();
        page->myCollectionView->scrollToItemAtIndexPath({section, row},
                                                        ui::CollectionViewScrollPosition::CenteredVertically, false);
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<WNCollectBaseCell>(
            page->myCollectionView->cellForItemAtIndexPath({section, row}));
    }
    std::string tip() {
        auto hud = page->tipBase ? page->tipBase->HUD() : nullptr;
        return hud && hud->isShowing() ? hud->labelText() : "";
    }
    void tap(const std::shared_ptr<ui::Button>& button) {
        button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<WNGatherCollectionViewController> page;
    std::shared_ptr<apptest::EventRecorder> events;
    size_t edits = 0;
    int editPosts = 0;
};

// Three of each kind: 新闻, 图集 and 专题 read "( 3 )"; each clear alert names
// its section; "保留" keeps it, "清空" empties it and reports an album event.
TEST_F(FavouritesPageTest, ThreeSectionsWithCountsAndTheirClearConfirmations) {
    for (int64_t id : {1, 2, 3}) {
        collectNews(id);
        collectNews(10 + id, News::kCollectAlbum);
        collectTopic(20 + id);
    }
    open();
    EXPECT_EQ(titles(), (std::vector<std::string>{"新闻", "图集", "专题"}));
    EXPECT_EQ(page->titleArray,
              (WNGatherCollectionViewController::TitleArray{{"新闻", "( 3 )"}, {"图集", "( 3 )"}, {"专题", "( 3 )"}}));
    ASSERT_TRUE(header(2));
    EXPECT_EQ(header(2)->nameLabel->text(), "专题");
    EXPECT_EQ(header(2)->numberLabel->text(), "( 3 )");
    EXPECT_TRUE(page->emptyView()->isHidden());

    const char* messages[] = {"您确定清空新闻吗？", "您确定清空图集吗？", "您确定清空专题吗？"};
    for (int section = 0; section < 3; ++section) {
        tap(header(section)->editButton);
        tap(header(section)->emptyButton);
        auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "清空");
        EXPECT_EQ(alerts[0]->message(), messages[section]);
        EXPECT_EQ(alerts[0]->buttonTitle(0), "清空");
        EXPECT_EQ(alerts[0]->buttonTitle(1), "保留");
        alerts[0]->clickButton(1);
    }
    livetest::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(titles().size(), 3u);
    EXPECT_EQ(editPosts, 0);

    tap(header(1)->emptyButton);
    ui::AlertView::visibleAlerts().at(0)->clickButton(0);
    ASSERT_TRUE(livetest::runUntil([&] { return titles().size() == 2; }));
    EXPECT_EQ(titles(), (std::vector<std::string>{"新闻", "专题"}));
    EXPECT_EQ(tip(), "图集已清空");
    EXPECT_EQ(events->matching("app.favorite"), std::vector<std::string>{"app.favoritealbum_delateall"});
    EXPECT_TRUE(page->sectionTwoEdit) << "the topics moved to index 1 in edit mode";
    EXPECT_FALSE(page->sectionThreeEdit);
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM News WHERE isCollected = 1"), "3\n");
    EXPECT_EQ(editPosts, 1);
}

// Removing the last news item moves albums and topics forward, each with its
// own edit mode; an album's removal reports an album event with its id.
TEST_F(FavouritesPageTest, RemovalsShiftSectionsAndReportTheirOwnKind) {
    collectNews(1);
    collectNews(11, News::kCollectAlbum);
    collectNews(12, News::kCollectAlbum);
    collectTopic(21);
    open();
    tap(header(0)->editButton);
    tap(header(2)->editButton);
    ASSERT_TRUE(page->sectionOneEdit && !page->sectionTwoEdit && page->sectionThreeEdit);

    tap(cell(0, 0)->cellButton);
    ASSERT_TRUE(livetest::runUntil([&] { return titles().size() == 2; }));
    EXPECT_EQ(titles(), (std::vector<std::string>{"图集", "专题"}));
    EXPECT_FALSE(page->sectionOneEdit);
    EXPECT_TRUE(page->sectionTwoEdit);
    EXPECT_FALSE(page->sectionThreeEdit);
    EXPECT_EQ(editPosts, 1);
    EXPECT_EQ(events->matching("app.favorite"), std::vector<std::string>{"app.favoritenews_delate newsid=1"});

    tap(header(0)->editButton);
    tap(cell(0, 1)->cellButton);
    ASSERT_TRUE(livetest::runUntil([&] { return page->titleArray[0][1] == "( 1 )"; }));
    auto reported = events->matching("app.favorite");
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1].rfind("app.favoritealbum_delate newsid=1", 0), 0u) << reported[1];

    tap(cell(1, 0)->cellButton);
    ASSERT_TRUE(livetest::runUntil([&] { return titles().size() == 1; }));
    EXPECT_EQ(events->matching("app.favorite").back(), "app.favoritetopics_delate topicsid=21");
    EXPECT_EQ(editPosts, 3);
}

// A failed save keeps the item on screen and collected in the store.
TEST_F(FavouritesPageTest, AFailedRemovalKeepsTheItem) {
    collectNews(1);
    open();
    tap(header(0)->editButton);
    coredata::Stack::shared().store().failNextSaveForTesting();
    tap(cell(0, 0)->cellButton);
    ASSERT_TRUE(livetest::runUntil([&] { return tip() == "删除预约新闻失败，请重试"; }));
    EXPECT_EQ(page->titleArray[0][1], "( 1 )");
    EXPECT_EQ(livetest::sqlite("SELECT isCollected FROM News WHERE newsId = 1"), "1\n");
    EXPECT_EQ(editPosts, 0);
    EXPECT_TRUE(events->matching("app.favorite").empty());
}

// Only topics: one section at index 0 with the first edit flag; in edit mode
// a tap opens nothing, after "完成" it opens the topic titled "我的收藏".
// Clearing it leaves the empty state.
TEST_F(FavouritesPageTest, OnlyTopicsThenNothing) {
    collectTopic(21);
    open();
    EXPECT_EQ(titles(), std::vector<std::string>{"专题"});
    tap(header(0)->editButton);
    EXPECT_TRUE(page->sectionOneEdit);
    EXPECT_FALSE(cell(0, 0)->cellButton->isHidden());
    page->myCollectionView->tapItemAtIndexPath({0, 0});
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    tap(header(0)->editButton);
    EXPECT_EQ(header(0)->editButton->titleForState(ui::ControlState::Normal), "删除");
    page->myCollectionView->tapItemAtIndexPath({0, 0});
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto topic = std::dynamic_pointer_cast<WNTopicDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(topic);
    EXPECT_EQ(topic->topicId, "21");
    EXPECT_EQ(topic->title(), "我的收藏");
    navigation->popViewController(false);

    page->emptyDataWithIndex(0);
    ASSERT_TRUE(livetest::runUntil([&] { return titles().empty(); }));
    EXPECT_EQ(tip(), "专题已清空");
    window->layoutIfNeeded();
    EXPECT_FALSE(page->emptyView()->isHidden());
    EXPECT_EQ(page->emptyView()->emptyLabel->text(), "把喜欢的内容收藏起来吧");
    EXPECT_EQ(events->matching("app.favorite"), std::vector<std::string>{"app.favoritetopics_delateall"});
}

}  // namespace
