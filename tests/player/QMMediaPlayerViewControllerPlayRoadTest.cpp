// The player page's road over the demo service and the engine: one
// stream-information request per merged start, the quality it plays and
// keeps, what the engine is asked, the load events, the errors of the road,
// the server clock, and two pages whose stops keep to their own streams.
#include <gtest/gtest.h>

#include "QMMediaPlayerKit/Classes/Core/QMCloudService.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMessageLayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/av/Player.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/net/ServiceHosts.h"
#include "platform/net/UrlCoding.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "tests/player/PlayerPageTestSupport.h"

namespace {

using foundation::RunLoop;
using Page = QMMediaPlayerViewController;

class PlayerPageRoadTest : public playerpagetest::PlayerPageTest {};

TEST_F(PlayerPageRoadTest, LiveStartAsksOnceKeepsFlv1000AndHandsTheEngineThatStream) {
    auto page = makePage();
    page->startToPlay(request("l-7", QMMediaStreamTypeLive));
    page->startToPlay(request("l-7", QMMediaStreamTypeLive));  // merged with the first
    RunLoop::main().advance(Page::kStartDelay);
    ASSERT_TRUE(waitForItem(*page)) << engineLog();

    EXPECT_EQ(served("play2/live"), 1u);
    EXPECT_EQ(page->currentStreamItem()->qualityName(), "flv_1000");
    const auto stored = foundation::UserDefaults::standard().objectForKey("current_User_Stream1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->asString(), "flv_1000");
    EXPECT_NE(itemURL(*page).find(net::UrlCoding::percentEscape("demo-live?quality=1000")), std::string::npos)
        << itemURL(*page);
    EXPECT_GE(engineLogCount("&overLoadProtect=1"), 1u) << engineLog();
    EXPECT_EQ(host->calls.front(), "airPlay 1") << "the engine plays it here";
    EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled()) << "the screen stays awake";

    // The loading milestones in their order, each once.
    const auto identifiers = events->identifiers();
    auto loading = std::find(identifiers.begin(), identifiers.end(), "mediaplayer::begin_loading");
    ASSERT_NE(loading, identifiers.end());
    EXPECT_EQ(std::count(identifiers.begin(), identifiers.end(), "mediaplayer::begin_loading"), 1);
    EXPECT_NE(std::find(loading, identifiers.end(), "mediaplayer::begin_live_loading"), identifiers.end());

    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->mediaPlayerControlBar()->isSupportTimeShift(); }, 5))
        << "a live programme that has begun can be shifted";
    EXPECT_TRUE(page->mediaPlayerControlBar()->isLiveModel());

    page->stop();
    EXPECT_FALSE(page->mediaPlayer());
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(page->currentStreamItem()->qualityName(), "flv_1000") << "the request and its stream stay";
}

// Each failure of the road ends in the error view with its identifier's text.
TEST_F(PlayerPageRoadTest, FailuresOfTheRoadShowTheirError) {
    struct Case {
        std::string identifier;
        long error;
        std::string text;
    };
    const std::vector<Case> cases{
        {"", Page::kErrorNoIdentifier, "播放地址为空，看看其他节目呗~"},
        {"missing", 30, QMMediaPlayerMessageLayerView::errorInfoByErrorCode(30)},
        {"empty-data", 31, QMMediaPlayerMessageLayerView::errorInfoByErrorCode(31)},
    };
    for (const auto& c : cases) {
        auto page = makePage();
        page->startToPlay(request(c.identifier, QMMediaStreamTypeVOD));
        ASSERT_TRUE(testsupport::runMainUntil([&] { return page->playErrorView() != nullptr; }, 10)) << c.identifier;
        EXPECT_EQ(page->currentMediaPlayerState(), QMMediaPlayerStateFailed);
        EXPECT_EQ(page->lastErrorIdentifier(), c.error) << c.identifier;
        EXPECT_EQ(page->playErrorView()->errorLabel()->text(), c.text);
        EXPECT_EQ(page->mediaPlayer()->currentPlayState(), QMMediaPlayerStateFailed);
    }
    EXPECT_EQ(served("play2/vod"), 2u) << "an empty identifier asks nothing";
}

TEST_F(PlayerPageRoadTest, WithoutARequestOnlyALostNetworkIsAnError) {
    auto page = makePage();
    page->startToPlay(nullptr);
    RunLoop::main().runFor(0.2);
    EXPECT_FALSE(page->playErrorView()) << "reachable: nothing to do";

    net::Reachability::setSimulatedStatus(net::NetworkStatus::NotReachable);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->networkStatus() == 0; }, 5));
    page->startToPlay(nullptr);
    RunLoop::main().advance(Page::kStartDelay);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->playErrorView() != nullptr; }, 5));
    EXPECT_EQ(page->lastErrorIdentifier(), Page::kErrorNotReachable);
    EXPECT_EQ(page->playErrorView()->errorLabel()->text(), QMMediaPlayerMessageLayerView::errorInfoByErrorCode(21));
}

TEST_F(PlayerPageRoadTest, OnlyTheOfflineErrorTellsTheHost) {
    auto page = makePage();
    page->handleWithErrorState(5);
    RunLoop::main().poll();  // the view comes in a posted step
    EXPECT_TRUE(page->playErrorView());
    EXPECT_TRUE(host->calls.empty());
    page->handleWithErrorState(Page::kErrorOffline);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return !host->calls.empty(); }, 5));
    EXPECT_EQ(host->calls, std::vector<std::string>{"errorStare"});
    EXPECT_EQ(page->playErrorView()->errorLabel()->text(), QMMediaPlayerMessageLayerView::errorInfoByErrorCode(4));
}

// The device clock runs 1000 s ahead of the service's: the page measures it
// from "/time", and keeps 0 when the service does not answer.
TEST_F(PlayerPageRoadTest, ServerClockDifferenceComesFromTheTimeAnswer) {
    RunLoop::main().advance(1000);
    auto page = makePage();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->timeDifference() != 0; }, 10));
    EXPECT_NEAR(page->timeDifference(), 1000, 5);
    EXPECT_EQ(served("/time"), 1u);

    net::ServiceHosts::shared().set(net::ServiceHost::StreamScheduling, "http://127.0.0.1:1");
    auto unanswered = makePage();
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(unanswered->timeDifference(), 0);
}

// Two pages play two streams through the one engine; stopping one stops
// only its own stream, whichever the engine started last.
TEST_F(PlayerPageRoadTest, APageStopsOnlyItsOwnStream) {
    auto vodPage = makePage();
    auto livePage = makePage();
    vodPage->startToPlay(request("v-1", QMMediaStreamTypeVOD));
    ASSERT_TRUE(waitForItem(*vodPage)) << engineLog();
    // The engine serves one stream at a time: the first one's picture and
    // stream are taken away before the second starts, so the engine never
    // replaces one stream by another under a waiting player.
    vodPage->mediaPlayer()->videoPlayer()->replaceCurrentItem(nullptr);
    ASSERT_TRUE(QMMediaPlayerInfrastructureContext::cloudService()->stopSchedulingURL(
        demo.baseUrl() + "/cdn/gslb/vod/demo?quality=800"));
    ASSERT_TRUE(startUntilItem(*livePage, request("l-1", QMMediaStreamTypeLive))) << engineLog();

    const std::string base = demo.baseUrl();
    const std::string vodStop =
        "/play/stop?enc=raw&url=" + net::UrlCoding::percentEscape(base + "/cdn/gslb/vod/demo?quality=800");
    const std::string liveStop =
        "/play/stop?enc=raw&url=" +
        net::UrlCoding::percentEscape(base + "/cdn/gslb/live/demo-live?quality=1000&stream_id=demo-live");
    const size_t vodStops = engineLogCount(vodStop);
    const size_t liveStops = engineLogCount(liveStop);  // a turned-away start stops its own
    vodPage->stop();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return engineLogCount(vodStop) > vodStops; }, 10)) << engineLog();
    EXPECT_EQ(engineLogCount(liveStop), liveStops) << "the other page's stream plays on";
    EXPECT_FALSE(itemURL(*livePage).empty());

    livePage->stop();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return engineLogCount(liveStop) > liveStops; }, 10)) << engineLog();
}

}  // namespace
