#include <gtest/gtest.h>

#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/News/WNNewsBaseCell.h"
#include "Classes/News/WNNewsListViewController.h"
#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/News.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "tests/app/EventRecorder.h"
#include "tests/app/News/NewsTestSupport.h"

namespace {

struct Opener : WNNewsListViewControllerDelegate {
    std::vector<std::shared_ptr<News>> opened;
    void goToNewsDetailView(const std::shared_ptr<News>& news, const ui::IndexPath&) override {
        opened.push_back(news);
    }
};

class WNNewsListViewControllerTest : public newstest::NewsStoreTest {
protected:
    void SetUp() override {
        newstest::NewsStoreTest::SetUp();
        events = apptest::EventRecorder::install();
        list = std::make_shared<WNNewsListViewController>();
        list->delegate = opener;
        list->requestType = WNNewsAPI::kMenuNews;
        list->newsId = "9201";
        list->loadViewIfNeeded();
    }
    void start() {
        list->requestStartForNewsList();
        ASSERT_TRUE(livetest::runUntil([&] { return !list->listArray().empty(); }));
    }
    void tap(int row) { list->didSelectRowAtIndexPath(*list->myTableView(), {0, row}); }

    std::shared_ptr<apptest::EventRecorder> events;
    std::shared_ptr<Opener> opener = std::make_shared<Opener>();
    std::shared_ptr<WNNewsListViewController> list;
};

// Quick taps each count as a click, but only the last one opens.
TEST_F(WNNewsListViewControllerTest, QuickTapsOpenOnlyTheLastArticle) {
    start();
    ASSERT_EQ(list->listArray().size(), 19u);
    foundation::RunLoop::main().advance(0.6);
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], list->listArray()[0]);

    size_t clicks = events->matching("app.news_click").size();
    tap(1);
    foundation::RunLoop::main().advance(0.2);
    tap(2);
    foundation::RunLoop::main().advance(0.2);
    tap(3);
    EXPECT_EQ(events->matching("app.news_click").size(), clicks + 3);
    EXPECT_EQ(events->matching("app.news_click").back(), "app.news_click newsid=" + list->listArray()[3]->newsIdText());
    foundation::RunLoop::main().advance(0.6);
    ASSERT_EQ(opener->opened.size(), 2u);
    EXPECT_EQ(opener->opened[1], list->listArray()[3]);

    // The selected article again: a click, nothing opens.
    tap(3);
    foundation::RunLoop::main().advance(0.6);
    EXPECT_EQ(opener->opened.size(), 2u);
    EXPECT_EQ(events->matching("app.news_click").size(), clicks + 4);
}

TEST_F(WNNewsListViewControllerTest, RowsTakeTheirCellByPicture) {
    start();
    auto& table = *list->myTableView();
    int text = 0, picture = 0;
    for (size_t row = 0; row < list->listArray().size(); ++row) {
        const auto& news = list->listArray()[row];
        double height = *list->heightForRowAtIndexPath(table, {0, static_cast<int>(row)});
        auto cell = list->cellForRowAtIndexPath(table, {0, static_cast<int>(row)});
        if (WNNewsListViewController::isTextRow(*news)) {
            ++text;
            EXPECT_NEAR(height, 91.734, 0.001);
            EXPECT_TRUE(std::dynamic_pointer_cast<WNNewsNormalTextCell>(cell));
        } else {
            ++picture;
            EXPECT_DOUBLE_EQ(height, 138);
            auto cellWithPicture = std::dynamic_pointer_cast<WNNewsSmallImageCell>(cell);
            ASSERT_TRUE(cellWithPicture);
            EXPECT_EQ(cellWithPicture->durationView()->isHidden(), news->newsType() != News::kVideoArticle);
        }
    }
    EXPECT_GT(text, 0);
    EXPECT_GT(picture, 0);
}

TEST_F(WNNewsListViewControllerTest, EmptyStartEmptiesThePaneAndLeavingCancelsTheOpen) {
    list->newsListRefreshData({});
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], nullptr);

    start();
    list->viewWillDisappear(false);
    foundation::RunLoop::main().advance(0.6);
    EXPECT_EQ(opener->opened.size(), 1u);
}

}  // namespace
