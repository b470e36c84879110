// The Topics tab's pieces against the demo service on the virtual clock:
// the list's hand-over, the pane's play requests and loop, the cards and
// the strip.
#include <gtest/gtest.h>

#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Topic/WNTopicBaseCell.h"
#include "Classes/Topic/WNTopicCollectionCell.h"
#include "Classes/Topic/WNTopicCollectionView.h"
#include "Classes/Topic/WNTopicContentViewController.h"
#include "Classes/Topic/WNTopicDetailDescView.h"
#include "Classes/Topic/WNTopicListViewController.h"
#include "NetworkService/API/WNTopicAPI.h"
#include "NetworkService/API/WNVideoAPI.h"
#include "NetworkService/Model/Topic.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/Video.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/app/TestAppState.h"
#include "tests/app/Topic/TopicTestSupport.h"

namespace {

using foundation::RunLoop;
using livetest::runUntil;

struct HandOver {
    std::shared_ptr<Topic> topic;
    int row;
    std::shared_ptr<Video> video;
};

class ListRecorder : public WNTopicListViewControllerDelegate {
public:
    void goToTopicDetailView(const std::shared_ptr<Topic>& topic, const ui::IndexPath& indexPath,
                             const std::shared_ptr<Video>& video) override {
        handOvers.push_back({topic, indexPath.row, video});
    }
    void cancleWaitingBaseView() override { ++answers; }
    std::vector<HandOver> handOvers;
    int answers = 0;
};

class PlayRecorder : public WNTopicContentViewControllerDelegate {
public:
    void mediaPlayerStartToPlayWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request) override {
        started.push_back(request->identifier);
    }
    void mediaPlayerSetPlayRequest(const std::vector<std::shared_ptr<QMMediaPlayRequest>>& requests) override {
        playList.clear();
        for (const auto& request : requests) playList.push_back(request->identifier);
    }
    void shareButtonDidClick() override {}
    std::vector<std::string> started;
    std::vector<std::string> playList;
};

class TopicPagesTest : public topictest::TopicStoreTest {
protected:
    void SetUp() override {
        topictest::TopicStoreTest::SetUp();
        application = std::make_shared<apptest::TestAppState>();
        WNAppState::setShared(application);
        window = std::make_shared<ui::Window>();
    }
    void TearDown() override {
        window.reset();
        foundation::DispatchQueue::drainForTesting();
        WNAppState::setShared(nullptr);
        topictest::TopicStoreTest::TearDown();
    }
    void show(const std::shared_ptr<ui::ViewController>& page) {
        window->setRootViewController(page);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    std::shared_ptr<WNTopicListViewController> openList() {
        auto list = std::make_shared<WNTopicListViewController>();
        list->delegate = listRecorder;
        show(list);
        EXPECT_TRUE(runUntil([&] { return listRecorder->answers > 0; }));
        return list;
    }
    std::shared_ptr<WNTopicContentViewController> openPane(const std::string& topicId, int row = 0) {
        auto pane = std::make_shared<WNTopicContentViewController>();
        pane->delegate = playRecorder;
        pane->view()->setFrame({0, 0, 575, 445});
        show(pane);
        pane->indexPath = {0, row};
        auto topic = topictest::importTopic({{"id", std::stoll(topicId)}});
        pane->setTopic(topic, nullptr);
        return pane;
    }
    // The detail and the video list have both arrived (and the strip's
    // reload that follows them).
    bool videosShown(const WNTopicContentViewController& pane) {
        return pane.currentVideosAPI() && pane.currentVideosAPI()->responseModel().size() > 0 &&
               pane.collectionView() && pane.collectionView()->showVideos.size() == pane.showVideos().size();
    }

    std::shared_ptr<apptest::TestAppState> application;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ListRecorder> listRecorder = std::make_shared<ListRecorder>();
    std::shared_ptr<PlayRecorder> playRecorder = std::make_shared<PlayRecorder>();
};

TEST_F(TopicPagesTest, FirstTopicIsHandedOverHalfASecondAfterTheListArrives) {
    auto list = openList();
    ASSERT_EQ(list->listArray().size(), 3u);
    RunLoop::main().advance(0.49);
    EXPECT_TRUE(listRecorder->handOvers.empty()) << "not before the settling delay";
    RunLoop::main().advance(0.02);
    ASSERT_EQ(listRecorder->handOvers.size(), 1u);
    EXPECT_EQ(listRecorder->handOvers[0].topic->programId(), 2101);
    EXPECT_EQ(listRecorder->handOvers[0].row, 0);
    EXPECT_FALSE(listRecorder->handOvers[0].video);

    // Quick taps hand over only the last choice; a thumbnail brings its video.
    list->didSelectRowAtIndexPath(*list->myTableView(), {0, 1});
    list->didSelectRowAtIndexPath(*list->myTableView(), {0, 2});
    RunLoop::main().advance(0.51);
    ASSERT_EQ(listRecorder->handOvers.size(), 2u);
    EXPECT_EQ(listRecorder->handOvers[1].topic->programId(), 2103);
    auto cell = std::dynamic_pointer_cast<WNTopicImagesCell>(list->myTableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell) << "five videos get the card with thumbnails";
    cell->thumbnailButton(1)->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    RunLoop::main().advance(0.51);
    ASSERT_EQ(listRecorder->handOvers.size(), 3u);
    ASSERT_TRUE(listRecorder->handOvers[2].video);
    EXPECT_EQ(listRecorder->handOvers[2].video->videoId(), 30413) << "the middle thumbnail is video 3";

    // A refresh gives no automatic choice.
    list->requestRefreshForTopicList();
    ASSERT_TRUE(runUntil([&] { return listRecorder->answers > 1; }));
    RunLoop::main().advance(0.6);
    EXPECT_EQ(listRecorder->handOvers.size(), 3u);
}

// A choice in the fourth row, then a refresh that leaves three rows before
// the hand-over: the chosen topic is handed over, nothing past the list read.
TEST_F(TopicPagesTest, HandOverAfterAShorteningRefreshStaysInTheList) {
    auto list = openList();
    RunLoop::main().advance(0.51);
    list->requestLoadForTopicList();
    ASSERT_TRUE(runUntil([&] { return list->listArray().size() == 4; }));
    list->didSelectRowAtIndexPath(*list->myTableView(), {0, 3});
    int before = listRecorder->answers;
    list->requestRefreshForTopicList();
    ASSERT_TRUE(runUntil([&] { return listRecorder->answers > before; }));
    ASSERT_EQ(list->listArray().size(), 3u);
    RunLoop::main().advance(0.51);
    ASSERT_EQ(listRecorder->handOvers.size(), 2u);
    EXPECT_EQ(listRecorder->handOvers[1].topic->programId(), 2104);
    EXPECT_FALSE(listRecorder->handOvers[1].video);
}

TEST_F(TopicPagesTest, PaneStartsTheFirstVideoOnceAndPlaysTheListInALoop) {
    auto pane = openPane("2101");
    ASSERT_TRUE(runUntil([&] { return videosShown(*pane); }));
    RunLoop::main().advance(0.01);
    EXPECT_EQ(playRecorder->started, std::vector<std::string>{"30410"}) << "the playing video is not started again";
    EXPECT_EQ(playRecorder->playList, (std::vector<std::string>{"30410", "30411", "30412", "30413", "30414"}));
    EXPECT_EQ(pane->titleView()->videoTitle()->text(), "精彩片段 10");
    ASSERT_TRUE(pane->descView());

    for (int i = 0; i < 5; ++i) pane->toRunLoopPlay();
    EXPECT_EQ(playRecorder->started, (std::vector<std::string>{"30410", "30411", "30412", "30413", "30414", "30410"}));
    EXPECT_EQ(pane->currentPlayIndex(), 0u);

    // The tab's player moved on by itself: the pane follows, starts nothing.
    pane->playerdidChangePlayerItem(
        QMMediaPlayRequest::playRequestWithIdentifier("30412", QMMediaStreamTypeVOD, "", ""));
    EXPECT_EQ(pane->currentPlayIndex(), 2u);
    EXPECT_EQ(playRecorder->started.size(), 6u);

    // Hidden (another tab shown), the loop moves on but starts nothing.
    pane->viewDidDisappear(false);
    pane->toRunLoopPlay();
    EXPECT_EQ(playRecorder->started.size(), 6u);
    EXPECT_EQ(pane->currentPlayIndex(), 3u);
}

TEST_F(TopicPagesTest, AChosenVideoPlaysOnceTheListIsKnown) {
    auto pane = std::make_shared<WNTopicContentViewController>();
    pane->delegate = playRecorder;
    pane->view()->setFrame({0, 0, 575, 445});
    show(pane);
    auto topic = topictest::importTopic({{"id", 2101}});
    auto chosen =
        std::dynamic_pointer_cast<Video>(livetest::context().importObject(Video::kEntityName, {{"id", 30413}}));
    pane->setTopic(topic, chosen);
    ASSERT_TRUE(runUntil([&] { return videosShown(*pane); }));
    EXPECT_EQ(playRecorder->started, std::vector<std::string>{"30413"}) << "the stored first video is not started";
    EXPECT_EQ(pane->currentPlayIndex(), 3u);

    // The same video again does nothing; one not in the list changes nothing.
    pane->setTopic(nullptr, chosen);
    auto stranger = std::dynamic_pointer_cast<Video>(livetest::context().importObject(Video::kEntityName, {{"id", 1}}));
    pane->setTopic(nullptr, stranger);
    EXPECT_EQ(playRecorder->started.size(), 1u);
    EXPECT_EQ(pane->currentVideo()->videoId(), 30413);
}

// A topic the service does not know: the tip, no video, and the loop asks
// for nothing on an empty list.
TEST_F(TopicPagesTest, EmptyPaneIndexesNothingAndStartsNothing) {
    auto pane = openPane("2999", 1);
    ASSERT_TRUE(
        runUntil([&] { return pane->topicDetailAPI()->errorModel().size() > 0 || !pane->topicDetailAPI()->task; }));
    RunLoop::main().advance(0.1);
    EXPECT_FALSE(pane->topicDetail());
    pane->toRunLoopPlay();
    pane->playerdidChangePlayerItem(QMMediaPlayRequest::playRequestWithIdentifier("", QMMediaStreamTypeVOD, "", ""));
    EXPECT_TRUE(playRecorder->started.empty());
    EXPECT_EQ(pane->currentPlayIndex(), 0u);
}

TEST_F(TopicPagesTest, ReusedCardClearsTheSubtitleOfItsPreviousTopic) {
    auto withVideos =
        topictest::importTopic({{"id", 1}, {"name", "甲"}, {"videos", {{{"id", 11}, {"name", "第一段"}}}}});
    auto without = topictest::importTopic(
        {{"id", 2}, {"name", "乙"}, {"imageUrl", {{"960*540", ""}, {"400*300", "http://127.0.0.1:9/b.jpg"}}}});
    WNTopicBaseCell cell(ui::TableViewCellStyle::Default, WNTopicBaseCell::kReuseIdentifier);
    cell.loadDataWithTopic(withVideos);
    EXPECT_EQ(cell.subtitleLabel()->text(), "第一段");
    cell.loadDataWithTopic(without);
    EXPECT_EQ(cell.subtitleLabel()->text(), "");
    EXPECT_EQ(without->pictureUrl(), "http://127.0.0.1:9/b.jpg") << "an empty large picture falls back";
}

class StripOwner : public WNTopicCollectionViewDelegate {
public:
    std::optional<std::vector<std::shared_ptr<Video>>> getData() override { return videos; }
    void topicCollectionViewDidSelectedVideo(const std::shared_ptr<Video>&, size_t index) override {
        taps.push_back(index);
    }
    std::vector<std::shared_ptr<Video>> videos;
    std::vector<size_t> taps;
};

TEST_F(TopicPagesTest, StripMarksThePlayingCardAndReportsOtherTaps) {
    auto strip = WNTopicCollectionView::create(false);
    strip->setFrame({0, 0, 575, WNTopicCollectionView::cellHeight()});
    auto owner = std::make_shared<StripOwner>();
    for (int seconds : {3725, 125}) {
        auto video = std::dynamic_pointer_cast<Video>(
            livetest::context().importObject(Video::kEntityName, {{"id", seconds}, {"duration", seconds}}));
        owner->videos.push_back(video);
    }
    strip->delegate = owner;
    strip->reloadData(true);
    strip->layoutIfNeeded();
    auto& list = *strip->collectionView();
    auto first = std::dynamic_pointer_cast<WNTopicCollectionCell>(list.cellForItemAtIndexPath({0, 0}));
    auto second = std::dynamic_pointer_cast<WNTopicCollectionCell>(list.cellForItemAtIndexPath({0, 1}));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->durationTimeLabel()->text(), "01:02:05");
    EXPECT_EQ(second->durationTimeLabel()->text(), "02:05");
    EXPECT_EQ(first->titleLabel()->textColor(), ui::Color::hex("#00cfd1")) << "the owner keeps index 0";

    strip->didSelectItemAtIndexPath(list, {0, 0});
    EXPECT_TRUE(owner->taps.empty()) << "the playing card sends nothing";
    strip->didSelectItemAtIndexPath(list, {0, 1});
    EXPECT_EQ(owner->taps, std::vector<size_t>{1});

    owner->videos.clear();
    strip->reloadData(true);
    EXPECT_EQ(list.numberOfItemsInSection(0), 0);
}

}  // namespace
