#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Classes/Helpers/Refresh/RefreshAutoGifFooter.h"
#include "Classes/Helpers/Refresh/WNRefreshCollectionView.h"
#include "Classes/News/WNNewsRelatedCell.h"
#include "Classes/News/WNRelatedNewsController.h"
#include "Classes/News/WNRelatedNewsNoneView.h"
#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/News.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/app/Menu/MenuTestSupport.h"
#include "tests/app/News/NewsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

struct Chooser : WNRelatedNewsControllerDelegate {
    std::vector<std::shared_ptr<News>> chosen;
    void newsTabDidSelectedNews(const std::shared_ptr<News>& news) override { chosen.push_back(news); }
};

class WNRelatedNewsControllerTest : public newstest::NewsStoreTest {
protected:
    void SetUp() override {
        newstest::NewsStoreTest::SetUp();
        tab = std::make_shared<WNRelatedNewsController>(false);
        tab->view()->setFrame({0, 0, ui::wScale(575), 600});
        tab->delegate = chooser;
    }
    // Waits for the tab's request to answer (the grid shows again).
    void answered() {
        ASSERT_TRUE(livetest::runUntil([&] { return !tab->collectionView()->isHidden(); }));
    }
    void nextAnswer() { tab->collectionView()->setHidden(true); }
    bool footerShown() {
        auto& footer = tab->collectionView()->footer();
        return footer && footer->superview() && !footer->isHidden();
    }
    std::string tip() {
        for (auto& view : tab->view()->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHud>(view); hud && hud->isShowing())
                return hud->labelText();
        return "";
    }

    std::shared_ptr<WNRelatedNewsController> tab;
    std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>();
};

TEST_F(WNRelatedNewsControllerTest, MatchNewsFillTheGridAndFollowTheFooterRule) {
    tab->setRelatedId("9201");
    EXPECT_TRUE(tab->collectionView()->isHidden());
    answered();
    ASSERT_EQ(tab->newsArray().size(), 19u);
    EXPECT_FALSE(footerShown());  // fewer than a page
    tab->setRelatedId("9201");    // the same id starts nothing
    EXPECT_FALSE(tab->collectionView()->isHidden());

    nextAnswer();
    tab->startHeadRefreshToDo(*tab->collectionView());
    answered();
    EXPECT_EQ(tab->newsArray().size(), 19u);
    nextAnswer();
    tab->startFootRefreshToDo(*tab->collectionView());
    answered();
    EXPECT_EQ(tab->newsArray().size(), 24u);
    EXPECT_TRUE(footerShown());

    // A failed next page keeps the rows, shows no tip, and drops the footer.
    {
        menutest::ScriptedHost down;
        nextAnswer();
        tab->startFootRefreshToDo(*tab->collectionView());
        answered();
    }
    EXPECT_EQ(tab->newsArray().size(), 24u);
    EXPECT_FALSE(footerShown());
    EXPECT_EQ(tip(), "");

    // Three cards a row beside the list; a tap hands the row over.
    tab->collectionView()->layoutIfNeeded();
    auto first = tab->collectionView()->cellForItemAtIndexPath({0, 0});
    auto fourth = tab->collectionView()->cellForItemAtIndexPath({0, 3});
    ASSERT_TRUE(first && fourth);
    EXPECT_GT(fourth->frame().origin.y, first->frame().origin.y);
    EXPECT_EQ(fourth->frame().origin.x, first->frame().origin.x);
    tab->didSelectItemAtIndexPath(*tab->collectionView(), {0, 1});
    ASSERT_EQ(chooser->chosen.size(), 1u);
    EXPECT_EQ(chooser->chosen[0], tab->newsArray()[1]);
}

TEST_F(WNRelatedNewsControllerTest, EmptyAnswerShowsThePlaceholderAndFailureTheTip) {
    tab->setRelatedId("9299");
    answered();
    EXPECT_TRUE(tab->showsBackgroundView());
    EXPECT_EQ(tab->backgroundView()->titleLabel()->text(), "暂无相关新闻");

    tab->setRelatedId("9203");  // no such list: the service's error envelope
    answered();
    EXPECT_EQ(tip(), WNRelatedNewsController::kFailureTip);
}

// Stopping the request (a new match, the page going away) cancels it: the
// tab says nothing about it.
TEST_F(WNRelatedNewsControllerTest, StoppedRequestIsNoFailure) {
    menutest::ScriptedHost slow;
    tab->setRelatedId("9201");
    tab->newsAPI()->stop();
    answered();
    EXPECT_TRUE(tab->newsAPI()->wasCancelled());
    EXPECT_EQ(tip(), "");
}

TEST_F(WNRelatedNewsControllerTest, CardsShowADurationBandOnlyForVideoArticles) {
    struct Case {
        nlohmann::json article;
        bool band;
    };
    int id = 1;
    for (const Case& c : {Case{{{"newsType", 1}, {"duration", 3725}}, true},
                          Case{{{"newsType", 0}, {"duration", 60}}, false}, Case{{{"newsType", 1}}, false}}) {
        nlohmann::json article = c.article;
        article["id"] = id++;
        WNNewsRelatedCell cell;
        cell.setNews(newstest::importNews(article));
        EXPECT_EQ(!cell.durationView()->isHidden(), c.band) << article;
        if (c.band) {
            EXPECT_EQ(cell.durationTimeLabel()->text(), "01:02:05");
        }
    }
}

// A title far longer than the card's two lines stays inside its frame (never
// over the picture above or the date below) and ends with "…".
TEST_F(WNRelatedNewsControllerTest, ALongTitleStaysInsideItsFrameEndingWithAnEllipsis) {
    std::string title;
    for (int i = 0; i < 20; ++i) title += "欧冠淘汰赛第二回合战报";  // 10 characters
    auto cell = std::make_shared<WNNewsRelatedCell>();
    cell->setFrame({0, 0, WNNewsRelatedCell::cellWidth(), WNNewsRelatedCell::cellHeight()});
    cell->setNews(newstest::importNews({{"id", 77}, {"name", title}, {"createTime", "20261216203000"}}));
    constexpr double kScale = 2;
    auto picture = [&] { return *ui::ViewRenderer::imageOfView(*cell, {.scale = kScale})->bitmap(); };
    const ui::Bitmap withTitle = picture();
    // Kept for a look: build/test-pictures/related-news-long-title.png.
    const auto folder = testsupport::buildDir() / "test-pictures";
    std::filesystem::create_directories(folder);
    testsupport::writeFile(folder / "related-news-long-title.png", ui::Image::fromBitmap(withTitle)->pngData());
    const std::string shown = cell->titleLabel()->displayedText();
    cell->titleLabel()->setText("");
    const ui::Bitmap without = picture();

    // Every pixel the title changes lies in the label's frame.
    const ui::Rect frame = cell->titleLabel()->frame();
    const ui::Rect area = {frame.minX() * kScale, frame.minY() * kScale, frame.size.width * kScale,
                           frame.size.height * kScale};
    auto drawnByTitle = [&](int x, int y) {
        ui::Rgba a = withTitle.pixelAt(x, y), b = without.pixelAt(x, y);
        return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) +
                   std::abs(a.alpha - b.alpha) >
               8;
    };
    int inside = 0, outside = 0;
    for (int y = 0; y < withTitle.height(); ++y) {
        for (int x = 0; x < withTitle.width(); ++x) {
            if (!drawnByTitle(x, y)) continue;
            const bool in = x >= area.minX() - 1 && x < area.maxX() + 1 && y >= area.minY() - 1 && y < area.maxY() + 1;
            ++(in ? inside : outside);
        }
    }
    EXPECT_EQ(outside, 0) << "title pixels outside its frame " << frame.minY() << "+" << frame.size.height;
    EXPECT_GT(inside, 500);  // two lines of text, not one cut short
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
    EXPECT_TRUE(shown.ends_with("…")) << shown;
}

}  // namespace
