// The player page's listeners: returning from the background on the virtual
// clock (the engine's play URL reused up to the limit, asked again after
// it), two pages returning to their own streams, network changes with the
// mobile-network warning, telephone calls, tips and the stall complaint.
#include <gtest/gtest.h>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerAirPlayBackGroundView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMessageLayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaTipsView.h"
#include "platform/av/AudioSession.h"
#include "platform/av/CallCenter.h"
#include "platform/av/Player.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/net/UrlCoding.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/player/PlayerPageTestSupport.h"

namespace {

using foundation::RunLoop;
using net::NetworkStatus;
using net::Reachability;
using Page = QMMediaPlayerViewController;

class PlayerPageListenersTest : public playerpagetest::PlayerPageTest {
protected:
    void TearDown() override {
        auto& application = ui::Application::shared();
        application.becomeActive();
        PlayerPageTest::TearDown();
    }
    // Leaves the foreground, stays away the seconds on the virtual clock, returns.
    static void goAwayFor(double seconds) {
        auto& application = ui::Application::shared();
        application.becomeActive();
        application.enterBackground();
        RunLoop::main().advance(seconds);
        application.becomeActive();
    }
    std::shared_ptr<av::PlayerItem> item(const Page& page) const {
        return page.mediaPlayer() ? page.mediaPlayer()->currentPlayerItem() : nullptr;
    }
};

// Up to the limit the engine's play URL is reused at once; past it the
// engine is asked again off the main loop, which keeps running meanwhile.
TEST_F(PlayerPageListenersTest, ReturnReusesThePlayURLUpToTheLimitAndAsksTheEngineAfter) {
    struct Case {
        QMMediaStreamType type;
        double away;
        bool asksAgain;
    };
    const std::vector<Case> cases{
        {QMMediaStreamTypeVOD, 1800, false},
        {QMMediaStreamTypeVOD, 1801, true},
        {QMMediaStreamTypeLive, 60, false},
        {QMMediaStreamTypeLive, 61, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " away " + std::to_string(c.away));
        auto page = makePage();
        page->startToPlay(request("r", c.type));
        ASSERT_TRUE(waitForItem(*page)) << engineLog();
        const auto before = item(*page);
        const std::string url = itemURL(*page);
        const size_t asked = engineLogCount("overLoadProtect=1");

        goAwayFor(c.away);
        const auto stored = foundation::UserDefaults::standard().objectForKey(Page::kStorageURLDictionaryKey);
        ASSERT_TRUE(stored) << "the stream was remembered";
        if (c.asksAgain) {
            EXPECT_EQ(item(*page), before) << "the renewed URL comes later";
            ASSERT_TRUE(testsupport::runMainUntil([&] { return item(*page) != before; }, 20));
            EXPECT_TRUE(testsupport::runMainUntil([&] { return engineLogCount("overLoadProtect=1") > asked; }, 10));
        } else {
            EXPECT_NE(item(*page), before) << "restarted at once";
            EXPECT_EQ(engineLogCount("overLoadProtect=1"), asked);
        }
        EXPECT_EQ(itemURL(*page), url);
        EXPECT_FALSE(page->isDidEnterBackground());
        page->stop();
    }
}

// The defaults keep one stream for the whole application, and the last page
// to leave writes it, while the engine's current stream is the last one it
// was asked for; a page still returns to its own stream.
TEST_F(PlayerPageListenersTest, PageReturnsToItsOwnStreamNotTheLastSaved) {
    auto vodPage = makePage();
    auto livePage = makePage();
    vodPage->startToPlay(request("v-2", QMMediaStreamTypeVOD));
    ASSERT_TRUE(waitForItem(*vodPage)) << engineLog();
    // The engine serves one stream at a time: the second closes the first,
    // whose picture is taken away so that it asks for nothing meanwhile.
    vodPage->mediaPlayer()->videoPlayer()->replaceCurrentItem(nullptr);
    ASSERT_TRUE(startUntilItem(*livePage, request("l-2", QMMediaStreamTypeLive))) << engineLog();
    const auto vodItem = item(*vodPage);

    auto& application = ui::Application::shared();
    application.becomeActive();
    application.enterBackground();
    const auto slot = foundation::UserDefaults::standard().objectForKey(Page::kStorageURLDictionaryKey);
    ASSERT_TRUE(slot && slot->find("playURL"));
    EXPECT_NE(slot->find("playURL")->asString().find("demo-live"), std::string::npos) << "the live page saved last";
    livePage->stop();  // only the first page comes back to a player
    RunLoop::main().advance(30);
    application.becomeActive();

    ASSERT_TRUE(testsupport::runMainUntil([&] { return item(*vodPage) != vodItem; }, 20)) << engineLog();
    EXPECT_NE(itemURL(*vodPage).find(net::UrlCoding::percentEscape("vod/demo?quality=800")), std::string::npos)
        << itemURL(*vodPage);
}

TEST_F(PlayerPageListenersTest, UserPauseSurvivesTheReturn) {
    auto page = makePage();
    page->startToPlay(request("v-3", QMMediaStreamTypeVOD));
    ASSERT_TRUE(waitForItem(*page));
    page->playbackControlDidTapPause(*page->mediaPlayerControlBar(), nullptr);
    const auto before = item(*page);
    goAwayFor(10);
    ASSERT_NE(item(*page), before);
    RunLoop::main().advance(1);
    EXPECT_NE(page->mediaPlayer()->currentPlayState(), QMMediaPlayerStatePlaying);
}

// A glance at the notification centre pauses and resumes, unless the user paused.
TEST_F(PlayerPageListenersTest, ResigningWithoutTheBackgroundPausesAndResumes) {
    auto page = makePage();
    page->startToPlay(request("v-6", QMMediaStreamTypeVOD));
    ASSERT_TRUE(waitForItem(*page));
    auto& application = ui::Application::shared();
    application.becomeActive();
    auto player = page->mediaPlayer();
    page->play();
    ASSERT_EQ(player->currentPlayState(), QMMediaPlayerStatePlaying);

    application.resignActive();
    EXPECT_EQ(player->currentPlayState(), QMMediaPlayerStatePaused);
    application.becomeActive();
    EXPECT_EQ(player->currentPlayState(), QMMediaPlayerStatePlaying);
    EXPECT_EQ(item(*page), player->currentPlayerItem()) << "no restart without the background";

    page->playbackControlDidTapPause(*page->mediaPlayerControlBar(), nullptr);
    application.resignActive();
    application.becomeActive();
    EXPECT_EQ(player->currentPlayState(), QMMediaPlayerStatePaused);
}

// On AirPlay the start skips the engine, and leaving and returning change nothing.
TEST_F(PlayerPageListenersTest, AirPlayStartPlaysTheSchedulingURLAndIgnoresTheBackground) {
    av::AudioSession::sharedInstance().raiseRouteChange(av::AudioSession::kRouteAirPlay);
    auto page = makePage();
    page->startToPlay(request("v-7", QMMediaStreamTypeVOD));
    ASSERT_TRUE(waitForItem(*page));
    EXPECT_EQ(host->calls.front(), "airPlay 0");
    EXPECT_EQ(itemURL(*page), demo.baseUrl() + "/cdn/gslb/vod/demo?quality=800");
    EXPECT_EQ(engineLogCount("overLoadProtect=1"), 0u);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->airPlayBackGroundView() != nullptr; }, 5));
    EXPECT_TRUE(page->airPlayBackGroundView()->superview());

    const auto before = item(*page);
    goAwayFor(5000);
    RunLoop::main().runFor(0.2);
    EXPECT_EQ(item(*page), before);
    EXPECT_FALSE(foundation::UserDefaults::standard().objectForKey(Page::kStorageURLDictionaryKey));
}

// Wi-Fi to the mobile network warns and pauses; a second switch changes
// nothing; losing the network under the warning is error 21. The report the
// monitor gives as it starts only records the status.
TEST_F(PlayerPageListenersTest, MobileNetworkWarnsAndALostNetworkUnderTheWarningIsError21) {
    Reachability::setSimulatedStatus(NetworkStatus::ReachableViaWWAN);
    auto page = makePage();
    // The first report is posted as the page loads: it has to be handled
    // before the status moves, or it records the Wi-Fi below as the
    // starting status and the monitor, which still saw the mobile network,
    // reports no change. A turn of the loop of fixed length may not reach
    // it on a busy machine; running what is posted always does.
    RunLoop::main().poll();
    EXPECT_FALSE(page->isFirstLanuch());
    EXPECT_FALSE(page->wwanWarningView()) << "the first report never warns";

    Reachability::setSimulatedStatus(NetworkStatus::ReachableViaWiFi);
    RunLoop::main().poll();
    ASSERT_EQ(page->networkStatus(), 2);
    Reachability::setSimulatedStatus(NetworkStatus::ReachableViaWWAN);
    RunLoop::main().poll();
    ASSERT_TRUE(page->wwanWarningView());
    const auto warning = page->wwanWarningView();
    EXPECT_EQ(warning->currentStyle(), QMMediaPlayerMessageLayerView::kStyleIgnore);

    Reachability::setSimulatedStatus(NetworkStatus::NotReachable);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->playErrorView() != nullptr; }, 5));
    EXPECT_EQ(page->lastErrorIdentifier(), Page::kErrorNotReachable);
    EXPECT_FALSE(page->wwanWarningView()) << "the error replaces the warning";
}

TEST_F(PlayerPageListenersTest, MobileNetworkStartWaitsBehindTheWarningUntilTheUserAgrees) {
    Reachability::setSimulatedStatus(NetworkStatus::ReachableViaWWAN);
    auto page = makePage();
    RunLoop::main().runFor(0.2);
    page->startToPlay(request("v-4", QMMediaStreamTypeVOD));
    RunLoop::main().runFor(0.2);
    EXPECT_FALSE(page->wwanWarningView());
    RunLoop::main().advance(Page::kWWANWarningDelay);
    ASSERT_TRUE(page->wwanWarningView());
    EXPECT_EQ(served("play2/vod"), 0u);

    page->mediaPlayerErrorViewShouldContinueToPlay();
    EXPECT_TRUE(page->isIgnoreWWAN());
    RunLoop::main().advance(Page::kStartDelay);
    ASSERT_TRUE(waitForItem(*page));
    EXPECT_EQ(served("play2/vod"), 1u);
    EXPECT_FALSE(page->tipsView()) << "no tip right after the user agreed";

    // With consent a later switch only tells.
    Reachability::setSimulatedStatus(NetworkStatus::ReachableViaWiFi);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->networkStatus() == 2; }, 5));
    Reachability::setSimulatedStatus(NetworkStatus::ReachableViaWWAN);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->tipsView() != nullptr; }, 5));
    EXPECT_EQ(page->tipsView()->tipsLabel()->text(), Page::kWWANTipText);
    EXPECT_FALSE(page->wwanWarningView());
}

TEST_F(PlayerPageListenersTest, CallsRingingAndHungUpSetAndClearTheFlag) {
    auto page = makePage();
    const std::vector<std::pair<const char*, bool>> steps{{av::Call::kStateIncoming, true},
                                                          {av::Call::kStateConnected, true},
                                                          {av::Call::kStateDisconnected, false},
                                                          {av::Call::kStateDialing, false}};
    for (const auto& [state, calling] : steps) {
        av::CallCenter::raiseCallEvent(av::Call{"c-1", state});
        av::CallCenter::waitForDelivery();
        EXPECT_EQ(page->isPhoneCalling(), calling) << state;
    }
}

TEST_F(PlayerPageListenersTest, ATipReplacesTheLastAndFadesAway) {
    auto page = makePage();
    page->showTipsViewWithText("一");
    const auto first = page->tipsView();
    page->showTipsViewWithText("二");
    EXPECT_FALSE(first->superview()) << "replaced at once";
    const auto second = page->tipsView();
    EXPECT_EQ(second->tipsLabel()->text(), "二");
    RunLoop::main().advance(Page::kTipsFadeDuration - 0.1);
    EXPECT_TRUE(second->superview());
    RunLoop::main().advance(0.2);
    EXPECT_FALSE(second->superview());
    EXPECT_FALSE(page->tipsView());
}

TEST_F(PlayerPageListenersTest, EvenAnEmptyStallComplaintIsSentAndHidesTheButton) {
    auto page = makePage();
    auto window = std::make_shared<ui::Window>(ui::Window::screenBounds());
    window->setRootViewController(page);
    window->makeKeyAndVisible();
    page->mediaPlayerNavigationBar()->bufferButton()->setHidden(false);
    page->showSubmitBufferAlertView();
    RunLoop::main().advance(1);
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(page->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "投诉卡顿");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "取消");
    EXPECT_EQ(alert->actions()[1]->title(), "提交");
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->keyboardType(), ui::KeyboardType::NumberPad);

    alert->chooseAction(alert->actions()[1]);
    RunLoop::main().advance(1);  // the alert goes away first
    ASSERT_TRUE(page->isAlreadySubmitBuffering());
    EXPECT_TRUE(page->mediaPlayerNavigationBar()->bufferButton()->isHidden());
    EXPECT_TRUE(testsupport::runMainUntil([&] { return engineLogCount("/support/open?contact=") > 0; }, 10))
        << "the engine was asked for a support session";
}

}  // namespace
