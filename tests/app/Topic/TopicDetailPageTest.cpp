// The pushed topic page against the demo service on the virtual clock: what
// it asks and builds, its play list and loop, the favourite, the floating
// player, sharing, the comment button and the text size.
#include <gtest/gtest.h>

#include <variant>

#include "Classes/Base/WNNaviButton.h"
#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Comment/WNReplyDataManager.h"
#include "Classes/Helpers/Player/WNPlayerView.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/Views/WNCommentButton.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Share/WNShareViewController.h"
#include "Classes/Topic/WNTopicCollectionView.h"
#include "Classes/Topic/WNTopicDetailDescView.h"
#include "Classes/Topic/WNTopicDetailTitleView.h"
#include "Classes/Topic/WNTopicDetailViewController.h"
#include "NetworkService/API/WNTopicAPI.h"
#include "NetworkService/API/WNVideoAPI.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/Video.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/EventRecorder.h"
#include "tests/app/Menu/MenuTestSupport.h"
#include "tests/app/TestAppState.h"
#include "tests/app/Topic/TopicTestSupport.h"

namespace {

using apptest::tipShows;
using foundation::RunLoop;
using livetest::runUntil;

const std::vector<std::string> kTopic2101Videos{"30410", "30411", "30412", "30413", "30414"};

class TopicDetailPageTest : public topictest::TopicStoreTest {
protected:
    void SetUp() override {
        topictest::TopicStoreTest::SetUp();
        application = std::make_shared<apptest::TestAppState>();
        WNAppState::setShared(application);
        window = std::make_shared<ui::Window>();
        events = apptest::EventRecorder::install();
    }
    void TearDown() override {
        window.reset();
        foundation::DispatchQueue::drainForTesting();
        WNAppState::setShared(nullptr);
        topictest::TopicStoreTest::TearDown();
    }
    std::shared_ptr<WNTopicDetailViewController> open(const std::string& topicId) {
        auto page = std::make_shared<WNTopicDetailViewController>(topicId);
        page->setTitle("返回");
        window->setRootViewController(page);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return page;
    }
    // The detail and the video list have both arrived, and the strip shows the list.
    static bool videosShown(const WNTopicDetailViewController& page) {
        return page.currentVideosAPI() && !page.currentVideosAPI()->responseModel().empty() && page.collectionView() &&
               page.collectionView()->showVideos.size() == page.showVideos().size();
    }
    std::shared_ptr<WNTopicDetailViewController> openLoaded(const std::string& topicId) {
        auto page = open(topicId);
        EXPECT_TRUE(runUntil([&] { return videosShown(*page); }, 20));
        RunLoop::main().advance(0.01);
        return page;
    }
    // The paths of the topic requests the service logged.
    std::vector<std::string> topicPaths() const {
        std::vector<std::string> found;
        for (const auto& entry : livetest::loggedRequests(service)) {
            std::string path = entry[0];
            if (path.rfind("/sms/ipad/v1/topics", 0) == 0) found.push_back(path);
        }
        return found;
    }
    std::vector<std::string> started() const { return events->matching("app.watch_video"); }
    static std::vector<std::string> playList(QMMediaPlayerViewController& player) {
        std::vector<std::string> ids;
        if (auto* requests = std::get_if<QMMediaEpisodePickerView::Requests>(&player.playRequestSet()))
            for (const auto& request : *requests) ids.push_back(request->identifier);
        return ids;
    }

    std::shared_ptr<apptest::TestAppState> application;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<apptest::EventRecorder> events;
};

// Opened by id: the bar alone until the detail answer, then the title block,
// the player playing the first video (handed over once), the description,
// the strip of all five videos and the topic's comments in one column.
TEST_F(TopicDetailPageTest, PushedPageBuildsTheColumnAndStartsTheFirstVideoOnce) {
    auto page = open("2101");
    EXPECT_TRUE(page->playerBackgroundView()->isHidden()) << "only the bar while loading";
    EXPECT_TRUE(page->mediaViewController()->view()->isHidden());
    EXPECT_FALSE(page->titleView());
    ASSERT_TRUE(runUntil([&] { return videosShown(*page); }, 20));
    RunLoop::main().advance(0.01);

    EXPECT_EQ(topicPaths(), (std::vector<std::string>{"/sms/ipad/v1/topics/2101", "/sms/ipad/v1/topics/2101/videos"}));
    EXPECT_EQ(started(), std::vector<std::string>{"app.watch_video vid=30410"}) << "one start, not two";
    auto& player = *page->mediaViewController();
    ASSERT_TRUE(player.playRequest());
    EXPECT_EQ(player.playRequest()->identifier, "30410");
    EXPECT_EQ(player.playRequest()->type, QMMediaStreamTypeVOD);
    EXPECT_EQ(player.playRequest()->resourceName, "精彩片段 10");
    EXPECT_EQ(playList(player), kTopic2101Videos);
    EXPECT_EQ(page->titleView()->videoTitle()->text(), "精彩片段 10");
    EXPECT_EQ(page->backButton.lock()->titleForState(ui::ControlState::Normal), "返回");

    auto comments = page->commentVC();
    ASSERT_TRUE(comments);
    EXPECT_EQ(comments->sourceId(), "topic-2101");
    EXPECT_EQ(comments->programmId(), "2101");
    EXPECT_EQ(comments->sourceTitle(), "专题 1");

    // The column: title, player (inset 155/1024 on both sides), description, strip, comments.
    const double W = ui::Screen::main().size().width;
    const double inset = W * 155 / 1024;
    auto container = page->playerBackgroundView();
    ASSERT_EQ(container->superview(), page->contentView().get());
    EXPECT_EQ(player.view()->superview(), container.get());
    EXPECT_EQ(container->frame(), (ui::Rect{inset, page->titleView()->height(), W - 2 * inset, container->height()}));
    EXPECT_EQ(page->descView()->frame().origin.y, container->frame().origin.y + container->height());
    EXPECT_EQ(page->collectionView()->frame().origin.y,
              page->descView()->frame().origin.y + page->descView()->height());
    EXPECT_EQ(comments->view()->frame().origin,
              (ui::Point{inset, page->collectionView()->frame().origin.y + WNTopicCollectionView::cellHeight()}));
    EXPECT_EQ(page->contentView()->frame().origin.y, WNTopicDetailViewController::kContentTop);
}

// The end or failure of a video plays the next one, the first after the
// last; the player's own change of video is followed without a new start;
// a strip tap plays its video and is counted.
TEST_F(TopicDetailPageTest, VideosPlayInALoopAndThePageFollowsThePlayer) {
    auto page = openLoaded("2101");
    auto& player = *page->mediaViewController();
    for (int i = 0; i < 5; ++i) page->mediaPlayerViewControllerVideoDidPlayToEnd(player, nullptr);
    EXPECT_EQ(page->currentPlayIndex(), 0u);
    page->mediaPlayerViewControllerDidBecomeErrorStare(player);
    EXPECT_EQ(started(), (std::vector<std::string>{"app.watch_video vid=30410", "app.watch_video vid=30411",
                                                   "app.watch_video vid=30412", "app.watch_video vid=30413",
                                                   "app.watch_video vid=30414", "app.watch_video vid=30410",
                                                   "app.watch_video vid=30411"}));
    EXPECT_EQ(page->request()->identifier, "30411");

    page->mediaPlayerViewControllerDidChangePlayerItem(
        player, QMMediaPlayRequest::playRequestWithIdentifier("30413", QMMediaStreamTypeVOD, "", ""));
    EXPECT_EQ(page->currentPlayIndex(), 3u);
    EXPECT_EQ(page->currentPlayId(), "30413");
    EXPECT_EQ(page->titleView()->videoTitle()->text(), "精彩片段 13");
    EXPECT_EQ(started().size(), 7u) << "the player already plays it";
    EXPECT_EQ(page->collectionView()->currentPlayIndex, 3u);

    auto& strip = *page->collectionView();
    strip.didSelectItemAtIndexPath(*strip.collectionView(), {0, 1});
    EXPECT_EQ(page->currentPlayIndex(), 1u);
    EXPECT_EQ(started().back(), "app.watch_video vid=30411");
    EXPECT_EQ(events->matching("app.topics_relatedpart"),
              std::vector<std::string>{"app.topics_relatedpart topicsid=2101 videoid=30411"});
}

// Offline, a stored topic without videos is shown without a player: nothing
// is made current, indexed or started, and the ends of videos do nothing.
// A topic neither the service nor the store knows gets the failure tip.
TEST_F(TopicDetailPageTest, TopicWithoutVideosStartsNothing) {
    livetest::context().importObject(TopicDetail::kEntityName, {{"id", 77}, {"title", "存着的"}, {"desc", "没有视频"}});
    ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
    menutest::ScriptedHost down;  // answers 503 without a reply body
    auto page = open("77");
    ASSERT_TRUE(runUntil([&] { return page->titleView() != nullptr; }));
    ASSERT_TRUE(runUntil([&] { return !page->collectionView()->hasRefreshView(); }));
    RunLoop::main().advance(0.01);
    EXPECT_EQ(page->topicDetail()->title(), "存着的");
    EXPECT_TRUE(page->playerBackgroundView()->isHidden());
    EXPECT_FALSE(page->collectionView()->hasRefreshView()) << "no more videos to ask for";
    auto& player = *page->mediaViewController();
    page->mediaPlayerViewControllerVideoDidPlayToEnd(player, nullptr);
    page->mediaPlayerViewControllerDidBecomeErrorStare(player);
    page->mediaPlayerViewControllerDidChangePlayerItem(player, nullptr);
    EXPECT_FALSE(page->currentVideo());
    EXPECT_EQ(page->currentPlayIndex(), 0u);
    EXPECT_TRUE(started().empty());
    EXPECT_FALSE(player.playRequest());
    EXPECT_EQ(page->descView()->frame().origin.y, page->titleView()->height()) << "no gap for a player";

    auto unknown = open("78");
    ASSERT_TRUE(runUntil([&] { return tipShows(window, WNTopicDetailViewController::kLoadFailure); }));
    EXPECT_FALSE(unknown->topicDetail());
    EXPECT_FALSE(unknown->titleView());
}

// An id that is not a number never goes into a request path; leaving the
// page while it loads (its own stop) shows no failure.
TEST_F(TopicDetailPageTest, OddIdsAskNothingAndAStoppedLoadIsNoFailure) {
    auto odd = open("../2101");
    for (int i = 0; i < 5; ++i) RunLoop::main().advance(0.1);
    EXPECT_TRUE(topicPaths().empty());

    auto page = open("2101");
    window->setRootViewController(nullptr);
    ASSERT_TRUE(runUntil([&] {
        auto& error = page->topicDetailAPI()->error;
        return error && error->code == net::URLError::Cancelled;
    }));
    RunLoop::main().advance(0.1);
    EXPECT_FALSE(tipShows(window, WNTopicDetailViewController::kLoadFailure));
    EXPECT_FALSE(page->topicDetail());
}

// Before the page has loaded a tap cannot collect; once loaded it collects
// (read back by sqlite3) and is counted; the page opened from the
// favourites shows it selected before the answer and un-collects at once.
TEST_F(TopicDetailPageTest, FavouriteCollectsTheLoadedTopic) {
    int edits = 0;
    auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        kEditOrderAndCollect, nullptr, [&](const foundation::Notification&) { ++edits; });
    auto page = open("2101");
    auto button = page->favouriteBtn.lock();
    ASSERT_TRUE(button);
    page->favouriteBtnClick(*button);
    EXPECT_FALSE(button->isSelected());
    EXPECT_TRUE(tipShows(window, WNTopicDetailViewController::kCollectFailure));
    EXPECT_EQ(edits, 1);

    ASSERT_TRUE(runUntil([&] { return videosShown(*page); }, 20));
    RunLoop::main().advance(1.1);
    page->favouriteBtnClick(*button);
    EXPECT_TRUE(button->isSelected()) << "flipped before the store answers";
    ASSERT_TRUE(runUntil([&] { return tipShows(window, WNTopicDetailViewController::kCollectSuccess); }));
    EXPECT_EQ(livetest::sqlite("SELECT isCollected FROM TopicDetail WHERE programId = 2101;"), "1\n");
    EXPECT_EQ(events->matching("app.topics_favorite"), std::vector<std::string>{"app.topics_favorite topicsid=2101"});
    EXPECT_EQ(edits, 2);

    // From the favourites: the stored record names the page, which still
    // shows only its bar until the answer.
    auto stored = TopicDetail::subscribedTopics();
    ASSERT_EQ(stored.size(), 1u);
    auto again = std::make_shared<WNTopicDetailViewController>();
    again->setTopicDetail(stored[0]);
    again->setTitle("我的收藏");
    window->setRootViewController(again);
    window->layoutIfNeeded();
    EXPECT_EQ(again->topicId, "2101");
    EXPECT_FALSE(again->titleView());
    auto selected = again->favouriteBtn.lock();
    EXPECT_TRUE(selected->isSelected());
    again->favouriteBtnClick(*selected);
    ASSERT_TRUE(runUntil([&] { return tipShows(window, WNTopicDetailViewController::kUncollectSuccess); }));
    EXPECT_FALSE(selected->isSelected());
    EXPECT_EQ(livetest::sqlite("SELECT isCollected FROM TopicDetail WHERE programId = 2101;"), "0\n");
    foundation::NotificationCenter::defaultCenter().removeObserver(observer);
}

// Scrolled past the title block the player floats under the bar while the
// description keeps its place; full screen takes the page from either place
// and gives the player back to where it was.
TEST_F(TopicDetailPageTest, PlayerFloatsUnderTheBarAndMovesForFullScreen) {
    auto page = openLoaded("2101");
    auto container = page->playerBackgroundView();
    auto scroll = page->contentView();
    auto& player = *page->mediaViewController();
    const double W = ui::Screen::main().size().width;
    const ui::Rect floating{W * 155 / 1024, WNTopicDetailViewController::kContentTop, W - 2 * W * 155 / 1024,
                            container->height()};
    const double h = page->titleView()->height();
    const double descTop = page->descView()->frame().origin.y;
    auto fullScreen = [&](bool on) {
        page->mediaPlayerViewControllerDidSelectFullScreenMode(player, on);
        window->layoutIfNeeded();
    };

    scroll->setContentOffset({0, h + 1});
    EXPECT_TRUE(page->isOut());
    EXPECT_EQ(container->superview(), page->view().get());
    EXPECT_EQ(container->frame(), floating);
    EXPECT_EQ(page->descView()->frame().origin.y, descTop) << "the player's place stays free";
    EXPECT_EQ(page->titleLabel.lock()->text(), "精彩片段 10");

    fullScreen(true);
    EXPECT_EQ(container->frame(), page->view()->bounds());
    fullScreen(false);
    EXPECT_EQ(container->superview(), page->view().get()) << "still floating";
    EXPECT_EQ(container->frame(), floating);

    scroll->setContentOffset({0, h});
    EXPECT_FALSE(page->isOut());
    EXPECT_EQ(container->superview(), scroll.get());
    fullScreen(true);
    EXPECT_EQ(container->superview(), page->view().get());
    EXPECT_EQ(container->frame(), page->view()->bounds());
    fullScreen(false);
    EXPECT_EQ(container->superview(), scroll.get());
    EXPECT_EQ(container->frame().origin.y, h);
    EXPECT_EQ(events->matching("app.play_fullscreen_click "),
              std::vector<std::string>(4, "app.play_fullscreen_click liveid= vid=30410"));
}

// The bar's share button shares the topic; the full-screen player's shares
// the video it plays.
TEST_F(TopicDetailPageTest, ShareNamesTheTopicOrTheVideo) {
    auto page = openLoaded("2101");
    auto& panel = *page->shareViewCtrl();
    page->shareBtnClick(*page->shareBtn.lock());
    EXPECT_EQ(panel.shareInfoType(), 6);
    EXPECT_EQ(panel.parentViewTitle(), "专题详情：专题 1");
    EXPECT_EQ(panel.shareContentId(), "2101");
    page->dismissViewController(false);

    page->mediaPlayerViewControllerDidSelectFullScreenMode(*page->mediaViewController(), true);
    page->mediaPlayerViewControllerDidClickOnShareButton(*page->mediaViewController(), nullptr);
    EXPECT_EQ(panel.shareInfoType(), 2);
    EXPECT_EQ(panel.parentViewTitle(), "节目详情：精彩片段 10");
    EXPECT_EQ(panel.shareContentId(), "30410");
}

// The comment button shows the entry bar under the column and scrolls to
// the comments' top (less the player's height); the count reaches the bar's
// button; a text-size change builds a new description and moves what follows.
TEST_F(TopicDetailPageTest, CommentButtonAndTextSizeRelayTheColumn) {
    WNReplyDataManager::soravinStart();
    auto page = openLoaded("2101");
    // The first page of the topic's comments: twenty of them.
    ASSERT_TRUE(runUntil([&] { return page->commentVC()->commentList().size() == 20; }, 20));
    page->commentBtnClick(*page->commentBtn.lock());
    window->layoutIfNeeded();
    auto bar = page->replyView();
    const double H = ui::Screen::main().size().height;
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->frame().size.height, H * 50 / 768);
    EXPECT_EQ(bar->frame().origin.y + bar->frame().size.height, page->view()->bounds().size.height);
    auto scroll = page->contentView();
    EXPECT_EQ(scroll->frame().origin.y + scroll->frame().size.height, bar->frame().origin.y);
    RunLoop::main().advance(1);
    auto line = page->commentVC()->topLine();
    double y = line->convertRectTo(line->bounds(), scroll.get()).origin.y - page->playerBackgroundView()->height();
    double most = scroll->contentSize().height - scroll->frame().size.height;
    EXPECT_EQ(scroll->contentOffset().y, std::min(y, most));
    EXPECT_EQ(events->matching("app.comment.click"), std::vector<std::string>{"app.comment.click"});
    page->commentViewCommentCountDidChange(3);
    EXPECT_EQ(page->commentBtn.lock()->commentCount(), 3);

    auto before = page->descView();
    page->fontBtnClick(*page->fontBtn.lock());
    ASSERT_NE(page->descView(), before);
    EXPECT_EQ(page->collectionView()->frame().origin.y,
              page->descView()->frame().origin.y + page->descView()->height());
    EXPECT_NE(page->descView()->height(), before->height()) << "the large text takes more room";
}

}  // namespace
