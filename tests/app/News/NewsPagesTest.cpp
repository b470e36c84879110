// The news pages against the demo service: the pushed page, the content
// pane's inline videos, the menu page's layouts and the News tab.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "Classes/Base/WNNaviButton.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/Player/WNPlayerView.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/News/WNNewsContentController.h"
#include "Classes/News/WNNewsDetailViewController.h"
#include "Classes/News/WNNewsItemViewController.h"
#include "Classes/News/WNNewsPlayback.h"
#include "Classes/News/WNNewsShare.h"
#include "Classes/News/WNNewsViewController.h"
#include "Classes/Root/WNTabBarController.h"
#include "Classes/Share/WNShareViewController.h"
#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/NewsRichVideo.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/EventRecorder.h"
#include "tests/app/News/NewsTestSupport.h"
#include "tests/app/TestAppState.h"
#include "tests/support/TestSupport.h"

namespace {

using livetest::runUntil;

// The paths of the static host's news requests, as the service logged them.
std::vector<std::string> newsPaths(const appstest::DemoServiceProcess& service) {
    std::vector<std::string> found;
    std::istringstream lines(testsupport::readFile(service.requestLog()));
    for (std::string line; std::getline(lines, line);) {
        auto entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_object()) continue;
        std::string path = entry.value("path", "");
        if (path.rfind("/sms/ipad/v1/news", 0) == 0) found.push_back(path);
    }
    return found;
}

using apptest::tipShows;

class NewsPagesTest : public newstest::NewsStoreTest {
protected:
    void SetUp() override {
        newstest::NewsStoreTest::SetUp();
        application = std::make_shared<apptest::TestAppState>();
        WNAppState::setShared(application);
        window = std::make_shared<ui::Window>();
        events = apptest::EventRecorder::install();
    }
    void TearDown() override {
        window.reset();
        WNAppState::setShared(nullptr);
        newstest::NewsStoreTest::TearDown();
    }
    void show(const std::shared_ptr<ui::ViewController>& page) {
        window->setRootViewController(page);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }

    std::shared_ptr<apptest::TestAppState> application;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<apptest::EventRecorder> events;
};

// Opened by id, the page asks the detail and then its related news; the
// favourite lands in the store (read back by sqlite3), its tip shows and
// its event follows the successful save.
TEST_F(NewsPagesTest, PushedPageLoadsDetailThenRelatedAndCollects) {
    auto page = std::make_shared<WNNewsDetailViewController>("5001");
    page->setTitle("返回");
    show(page);
    ASSERT_TRUE(runUntil([&] { return !page->relatedNews().empty(); }, 20));
    EXPECT_EQ(newsPaths(service),
              (std::vector<std::string>{"/sms/ipad/v1/news/detail/5001", "/sms/ipad/v1/news/5001/related"}));
    ASSERT_TRUE(page->detailView());
    EXPECT_TRUE(page->commentVC());
    EXPECT_EQ(page->commentVC()->sourceId(), "c7001");

    auto button = page->favouriteBtn.lock();
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isSelected());
    page->favouriteBtnClick(*button);
    ASSERT_TRUE(runUntil([&] { return tipShows(window, WNNewsDetailViewController::kCollectSuccess); }));
    EXPECT_EQ(livetest::sqlite("SELECT isCollected, IFNULL(collectType, 0) FROM News WHERE newsId = 5001;"), "1|0\n");
    EXPECT_EQ(events->matching("app.news_favorite"), std::vector<std::string>{"app.news_favorite newsid=5001"});

    page->favouriteBtnClick(*button);
    ASSERT_TRUE(runUntil([&] { return tipShows(window, WNNewsDetailViewController::kUncollectSuccess); }));
    EXPECT_EQ(livetest::sqlite("SELECT isCollected FROM News WHERE newsId = 5001;"), "0\n");
}

// An id that is not a number is never put into a request path.
TEST_F(NewsPagesTest, PushedPageWithANonNumericIdAsksNothing) {
    auto page = std::make_shared<WNNewsDetailViewController>("../5001");
    show(page);
    for (int i = 0; i < 5; ++i) foundation::RunLoop::main().advance(0.1);
    EXPECT_FALSE(page->newsDetailAPI());
    EXPECT_TRUE(newsPaths(service).empty());
}

// A video news starts the pushed page's player with its video at once.
TEST_F(NewsPagesTest, PushedVideoNewsStartsItsVideo) {
    auto page = std::make_shared<WNNewsDetailViewController>("7003");
    show(page);
    ASSERT_TRUE(runUntil([&] { return page->newsDetail() != nullptr; }, 20));
    auto request = page->mediaViewController()->playRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->identifier, "20412");
    EXPECT_EQ(request->type, QMMediaStreamTypeVOD);
    EXPECT_EQ(request->resourceName, page->newsDetail()->name());
    EXPECT_EQ(events->matching("app.watch_video"), std::vector<std::string>{"app.watch_video vid=20412"});
    EXPECT_FALSE(page->playerBackgroundView()->isHidden());
}

std::shared_ptr<NewsRichVideo> cover(const std::string& vid, const std::string& type) {
    auto video = std::make_shared<NewsRichVideo>();
    video->data_vid = vid;
    video->data_type = type;
    return video;
}

// The video news player scrolls with the article until the title block
// has gone, then floats under the bar; full screen takes the whole page
// from either place and gives the container back to where it was.
TEST_F(NewsPagesTest, VideoNewsPlayerFloatsUnderTheBarAndMovesForFullScreen) {
    auto page = std::make_shared<WNNewsDetailViewController>("7003");
    show(page);
    ASSERT_TRUE(runUntil([&] { return page->titleView() != nullptr; }, 20));
    auto container = page->playerBackgroundView();
    auto scroll = page->contentView();
    auto& player = *page->mediaViewController();
    const double W = ui::Screen::main().size().width;
    const ui::Rect floating{W * 155 / 1024, WNNewsDetailViewController::kContentTop, W - 2 * W * 155 / 1024,
                            container->height()};
    auto fullScreen = [&](bool on) {
        page->mediaPlayerViewControllerDidSelectFullScreenMode(player, on);
        window->layoutIfNeeded();
    };
    ASSERT_EQ(container->superview(), scroll.get());
    const double titleHeight = page->titleView()->height();
    EXPECT_EQ(container->frame().origin.y, titleHeight);

    scroll->setContentOffset({0, titleHeight + 1});
    EXPECT_TRUE(page->isOut());
    EXPECT_EQ(container->superview(), page->view().get());
    EXPECT_EQ(container->frame(), floating);

    fullScreen(true);
    EXPECT_EQ(container->superview(), page->view().get());
    EXPECT_EQ(container->frame(), page->view()->bounds());
    fullScreen(false);
    EXPECT_EQ(container->superview(), page->view().get()) << "still floating";
    EXPECT_EQ(container->frame(), floating);

    scroll->setContentOffset({0, titleHeight});
    EXPECT_FALSE(page->isOut());
    EXPECT_EQ(container->superview(), scroll.get());

    fullScreen(true);
    EXPECT_EQ(container->superview(), page->view().get());
    EXPECT_EQ(container->frame(), page->view()->bounds());
    fullScreen(false);
    EXPECT_EQ(container->superview(), scroll.get());
    EXPECT_EQ(container->frame().origin.y, titleHeight);
    EXPECT_EQ(events->matching("app.play_fullscreen_click ").size(), 4u) << "one click event a switch";
}

// A text-size change rebuilds the rich body; the inline video playing goes
// on in the new body's cover of the same video, in the pane and in the
// pushed page alike.
TEST_F(NewsPagesTest, FontChangeMovesThePlayingInlineVideoIntoTheNewBody) {
    auto pane = std::make_shared<WNNewsContentController>();
    auto page = std::make_shared<WNNewsDetailViewController>("5001");
    struct Case {
        const char* name;
        std::shared_ptr<WNNewsDetailBaseController> controller;
        std::function<void()> changeFont;
    };
    for (const Case& c : {Case{"content pane", pane, [&] { pane->changeFontBtnDidClick(); }},
                          Case{"pushed page", page, [&] { page->fontBtnClick(*page->fontBtn.lock()); }}}) {
        SCOPED_TRACE(c.name);
        auto& controller = *c.controller;
        if (c.controller == pane) {
            pane->view()->setFrame({0, 0, ui::wScale(575), 600});
            show(pane);
            pane->setNews(newstest::importNews({{"id", 5001}, {"newsType", 0}}));
        } else {
            show(page);
        }
        ASSERT_TRUE(runUntil([&] { return controller.detailView() && controller.newsDetail(); }, 20));
        auto body = std::dynamic_pointer_cast<WNNewsRichDetailView>(controller.detailView());
        ASSERT_TRUE(body);
        auto box = body->videoDictionary().at("20417");
        controller.richDetailStartToPlay(box, cover("20417", "video"));
        foundation::RunLoop::main().advance(WNNewsDetailBaseController::kScrollDuration + 0.01);
        auto player = controller.mediaViewController()->view();
        ASSERT_EQ(player->superview(), box.get());

        c.changeFont();
        auto rebuilt = std::dynamic_pointer_cast<WNNewsRichDetailView>(controller.detailView());
        ASSERT_TRUE(rebuilt);
        EXPECT_NE(rebuilt, body);
        EXPECT_EQ(player->superview(), rebuilt->videoDictionary().at("20417").get());
        EXPECT_EQ(controller.playerView(), rebuilt->videoDictionary().at("20417"));
        ASSERT_TRUE(controller.playback().request);
        EXPECT_EQ(controller.playback().request->identifier, "20417");
        window->setRootViewController(nullptr);
    }
}

// The back button names the page it returns to: the News tab's pane pushes
// a related article with "新闻" (the match page's "直播" is checked with its
// news tab), and the button shows it beside its arrow.
TEST_F(NewsPagesTest, PushedPageShowsWhereItCameFromOnItsBackButton) {
    auto pane = std::make_shared<WNNewsContentController>();
    auto navigation = std::make_shared<ui::NavigationController>(pane);
    show(navigation);
    pane->newsCollectionViewDidSelectedNews(newstest::importNews({{"id", 5002}, {"newsType", 0}}));
    foundation::RunLoop::main().advance(1.0);
    window->layoutIfNeeded();
    auto page = std::dynamic_pointer_cast<WNNewsDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    auto back = page->backButton.lock();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->titleForState(ui::ControlState::Normal), "新闻");
    EXPECT_EQ(back->titleLabel()->displayedText(), "新闻");
    EXPECT_GE(back->titleLabel()->frame().minX(), back->imageView()->frame().maxX()) << "beside the arrow";
    EXPECT_EQ(page->titleLabel.lock()->text(), "") << "not as the bar's title";
}

TEST_F(NewsPagesTest, ShareTableFollowsTheNewsType) {
    struct Case {
        int type;
        std::optional<WNNewsShareTarget> target;
    };
    for (const Case& c : {Case{0, WNNewsShareTarget{11, "61"}}, Case{1, WNNewsShareTarget{2, "v61"}},
                          Case{2, WNNewsShareTarget{4, "61"}}, Case{3, std::nullopt}}) {
        auto news = newstest::importNews({{"id", 61}, {"newsType", c.type}, {"vid", "v61"}});
        EXPECT_EQ(WNNewsShare::targetOf(news.get()), c.target) << "type " << c.type;
    }
    auto rich = newstest::importNews({{"id", 62}, {"newsType", 0}});
    NewsRichVideo video;
    video.data_vid = "20417";
    EXPECT_EQ(WNNewsShare::playerTargetOf(rich.get(), &video), (WNNewsShareTarget{2, "20417"}));

    // The share event names the article under its own key.
    auto page = std::make_shared<WNNewsDetailViewController>();
    page->setNews(newstest::importNews({{"id", 63}, {"newsType", 1}, {"vid", "v63"}}));
    show(page);
    page->addShareViewIsFullScreen(false, nullptr);
    EXPECT_EQ(page->shareViewCtrl()->shareInfoType(), 2);
    EXPECT_EQ(page->shareViewCtrl()->shareContentId(), "v63");
    EXPECT_EQ(page->shareViewCtrl()->parentViewTitle(), "新闻详情");
    EXPECT_EQ(events->matching("app.prepare_share_news"), std::vector<std::string>{"app.prepare_share_news newsid=63"});
}

// A pane whose player seat records where each start begins, with a
// position the test sets.
class RecordingPane : public WNNewsContentController {
public:
    std::vector<std::pair<std::string, double>> starts;
    double position = 0;

protected:
    void startPlayer(const std::shared_ptr<QMMediaPlayRequest>& request, double from) override {
        starts.emplace_back(request ? request->identifier : "", from);
    }
    double playerPosition() override { return position; }
};

// Inline A at 30 s, then B, then A again: A resumes at 30 and B is kept;
// a live video is never remembered; a video played to its end starts at 0;
// another article forgets every position.
TEST_F(NewsPagesTest, InlineVideosResumeWhereTheyWereLeft) {
    auto pane = std::make_shared<RecordingPane>();
    pane->view()->setFrame({0, 0, ui::wScale(575), 600});
    show(pane);
    pane->setNews(newstest::importNews({{"id", 5001}, {"newsType", 0}}));
    ASSERT_TRUE(runUntil([&] { return pane->newsDetail() != nullptr; }, 20));
    auto play = [&](const std::string& vid, const std::string& type, double leaveAt) {
        pane->richDetailStartToPlay(nullptr, cover(vid, type));
        foundation::RunLoop::main().advance(WNNewsDetailBaseController::kScrollDuration + 0.01);
        pane->position = leaveAt;
    };
    play("A", "video", 30);
    play("B", "video", 12);
    play("A", "video", 31);
    play("L", "live", 50);
    play("B", "video", 0);
    EXPECT_EQ(pane->starts,
              (std::vector<std::pair<std::string, double>>{{"A", 0}, {"B", 0}, {"A", 30}, {"L", 0}, {"B", 12}}));
    EXPECT_EQ(pane->playback().videoTimeDict().count("L"), 0u) << "live positions are never stored";

    pane->mediaPlayerViewControllerVideoDidPlayToEnd(*pane->mediaViewController(), nullptr);
    EXPECT_FALSE(pane->playback().request);
    play("B", "video", 0);
    EXPECT_EQ(pane->starts.back(), (std::pair<std::string, double>{"B", 0})) << "played to its end";

    pane->setNews(newstest::importNews({{"id", 5002}, {"newsType", 0}}));
    EXPECT_TRUE(pane->playback().videoTimeDict().empty());
}

// The pane's own stop of its detail request (leaving) shows no failure.
TEST_F(NewsPagesTest, StoppedDetailRequestIsNoFailure) {
    auto pane = std::make_shared<WNNewsContentController>();
    show(pane);
    pane->setNews(newstest::importNews({{"id", 5001}, {"newsType", 0}}));
    window->setRootViewController(nullptr);
    ASSERT_TRUE(runUntil([&] { return pane->newsDetailAPI()->wasCancelled(); }));
    EXPECT_FALSE(tipShows(window, "网络似乎不给力，请检查网络设置"));
    EXPECT_FALSE(pane->newsDetail());
}

// A video article opens the player strip 323/768 of the height, a text
// article closes it; tab taps wait out the full-screen animation.
TEST_F(NewsPagesTest, MenuPageStripFollowsTheArticleAndFullScreenHoldsTheTabs) {
    auto tabs = std::make_shared<WNTabBarController>();
    show(tabs);
    auto page = std::make_shared<WNNewsItemViewController>();
    page->view()->setFrame({0, 0, ui::wScale(934), ui::hScale(703)});
    page->loadViewIfNeeded();
    page->goToNewsDetailView(newstest::importNews({{"id", 7003}, {"newsType", 1}, {"vid", "20412"}}), {0, 0});
    page->view()->layoutIfNeeded();
    EXPECT_EQ(page->layoutStyle(), WNNewsItemViewController::kVideo);
    EXPECT_NEAR(page->playerBackground()->frame().size.height, ui::Screen::main().size().height * 323 / 768, 0.01);
    page->goToNewsDetailView(newstest::importNews({{"id", 5001}, {"newsType", 0}}), {0, 1});
    page->view()->layoutIfNeeded();
    EXPECT_EQ(page->layoutStyle(), WNNewsItemViewController::kText);
    EXPECT_EQ(page->playerBackground()->frame().size.height, 0);

    tabs->addChildViewController(page);
    ASSERT_EQ(page->tabBarController(), tabs.get());
    bool done = false;
    page->newsDetailViewDidSelectFullScreenMode(true, [&](bool) { done = true; });
    EXPECT_EQ(page->layoutStyle(), WNNewsItemViewController::kContentFullScreen);
    EXPECT_TRUE(tabs->isAnimate()) << "tab taps are ignored while the layout animates";
    foundation::RunLoop::main().advance(0.4);
    EXPECT_TRUE(tabs->isAnimate());
    EXPECT_FALSE(done);
    foundation::RunLoop::main().advance(0.11);
    EXPECT_FALSE(tabs->isAnimate());
    EXPECT_TRUE(done);
}

// "热门新闻" and the menus; a page coming back shows its kept rows first.
TEST_F(NewsPagesTest, NewsTabShowsTheMenusAndKeepsRowsOfPagesThatLeave) {
    auto tab = std::make_shared<WNNewsViewController>();
    show(tab);
    ASSERT_TRUE(runUntil([&] { return !tab->menuArray().empty(); }, 20));
    auto magicView = tab->magicController()->magicView();
    EXPECT_EQ(magicView->catNames(), (std::vector<std::string>{"热门新闻", "推荐", "足球", "篮球"}));
    auto first = std::dynamic_pointer_cast<WNNewsItemViewController>(tab->magicController()->currentViewController());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->newsId, WNNewsViewController::kRecommendSubject);
    EXPECT_EQ(first->requestType, WNNewsAPI::kRecommend);
    ASSERT_TRUE(runUntil([&] { return !first->listController()->listArray().empty(); }, 20));
    auto kept = first->listController()->listArray();

    tab->magicController()->switchToPage(2, false);
    auto second = std::dynamic_pointer_cast<WNNewsItemViewController>(tab->magicController()->currentViewController());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->newsId, "3102");
    EXPECT_EQ(second->requestType, WNNewsAPI::kMenuNews);
    EXPECT_EQ(tab->newsData().at(WNNewsViewController::kRecommendSubject), kept);

    tab->magicController()->switchToPage(0, false);
    auto back = std::dynamic_pointer_cast<WNNewsItemViewController>(tab->magicController()->currentViewController());
    ASSERT_TRUE(back);
    EXPECT_EQ(newstest::newsIds(back->listController()->listArray()), newstest::newsIds(kept))
        << "the kept rows show before the refetch answers";
}

}  // namespace
