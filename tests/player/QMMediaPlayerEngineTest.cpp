// A play on its real road: the engine provider hands the demo service's
// scheduling URL to the engine, and the AV player plays the engine's local
// address on the virtual clock.
#include "QMMediaPlayerKit/Classes/Core/QMCloudService.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMZentoRVNStreamProviderImplementation.h"
#include "platform/av/Player.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/player/MediaPlayerTestSupport.h"
#include "tests/player/PlayerTestSupport.h"

namespace {

using foundation::RunLoop;
using playertest::RecordingDelegate;

class EnginePlayerTest : public playertest::RegisteredKitTest {
protected:
    void SetUp() override {
        RegisteredKitTest::SetUp();
        foundation::Clock::useVirtual();
        RunLoop::main().resetForTesting();
        ASSERT_TRUE(demo.started());
        ASSERT_TRUE(QMMediaPlayerInfrastructureContext::isCloudServiceReady());
    }
    void TearDown() override {
        if (player) player->invalidate();
        player.reset();
        foundation::DispatchQueue::drainForTesting();
        RunLoop::main().resetForTesting();
        foundation::Clock::useReal();
        RegisteredKitTest::TearDown();
    }

    // A player on the engine provider; the engine fetches each slice before
    // it answers, and a busy machine may keep a read waiting long.
    void makePlayer() {
        auto provider = QMZentoRVNStreamProviderImplementation::provider();
        av::LoadOptions options;
        options.openTimeout = options.readTimeout = 60;
        options.forwardBuffer = 100;
        provider->setLoadOptions(options);
        player = QMMediaPlayer::create(provider);
        player->setDelegate(delegate);
    }
    std::string schedulingURL(const std::string& query = "") const {
        return demo.baseUrl() + "/cdn/gslb/vod/demo" + query;
    }
    std::string engineLog() const {
        return testsupport::readFile(configuration->logMessageFileDirectoryPath + "rvn-service.log");
    }
    // Waits until the delegate has heard that many errors, and no more.
    bool reported(size_t errors) const {
        testsupport::runMainUntil([&] { return delegate->errors().size() >= errors; }, 60);
        return delegate->errors().size() == errors;
    }
    bool engineLogged(const std::string& text) const {
        return testsupport::runMainUntil([&] { return engineLog().find(text) != std::string::npos; }, 10);
    }

    appstest::DemoServiceProcess demo;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<QMMediaPlayer> player;
};

TEST_F(EnginePlayerTest, RecordedVideoPlaysThroughTheEngineToItsEnd) {
    makePlayer();
    player->prepareToStream(playertest::vodItem(schedulingURL()), 0, "u1");
    ASSERT_TRUE(testsupport::runMainUntil([&] { return player->currentPlayerItem() != nullptr; }, 60))
        << "the engine answered with a play URL";
    auto item = player->currentPlayerItem();
    EXPECT_EQ(item->url(), QMMediaPlayerInfrastructureContext::cloudService()->currentPlayURL());
    ASSERT_TRUE(testsupport::runMainUntil(
        [&] { return item->status() == av::ItemStatusFailed || item->playbackBufferFull(); }, 90));
    ASSERT_EQ(item->status(), av::ItemStatusReadyToPlay);
    foundation::DispatchQueue::drainForTesting();
    EXPECT_EQ(delegate->readyCalls, 1);
    EXPECT_EQ(player->currentPlayState(), QMMediaPlayerStatePlaying);
    EXPECT_NEAR(player->currentItemDuration(), 20, 0.2);

    player->play();
    for (int step = 0; step < 4; ++step) RunLoop::main().advance(0.5);
    EXPECT_EQ(delegate->ticks(), (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
    for (int step = 0; step < 40; ++step) RunLoop::main().advance(0.5);
    EXPECT_EQ(player->currentPlayState(), QMMediaPlayerStateFinished);
    EXPECT_EQ(delegate->endCalls, 1);
    EXPECT_TRUE(delegate->errors().empty());

    player->invalidate();
    EXPECT_FALSE(QMMediaPlayerInfrastructureContext::cloudService()->stopUrl()) << "the engine answered the stop";
    EXPECT_TRUE(engineLogged("/play?")) << engineLog();
    EXPECT_TRUE(engineLogged("/play/stop?")) << engineLog();
}

TEST_F(EnginePlayerTest, RefusedStreamIsStoppedAndReportedAndAWarningPlaysOn) {
    makePlayer();
    player->prepareToStream(playertest::vodItem(schedulingURL("?demo_ercode=444")), 0, "u1");
    ASSERT_TRUE(reported(1));
    EXPECT_EQ(delegate->errors()[0].code, 444);
    EXPECT_EQ(delegate->errors()[0].domain, QMCloudService::kErrorDomain);
    EXPECT_FALSE(player->currentPlayerItem()) << "nothing is played";
    EXPECT_FALSE(QMMediaPlayerInfrastructureContext::cloudService()->stopUrl()) << "the engine answered the stop";
    EXPECT_TRUE(engineLogged("/play/stop?")) << engineLog();
    EXPECT_TRUE(testsupport::runMainUntil([&] {
        return testsupport::readFile(demo.requestLog()).find("demo_ercode=444") != std::string::npos;
    })) << "the engine asked the scheduler";

    player->invalidate();
    makePlayer();
    player->prepareToStream(playertest::vodItem(schedulingURL("?demo_ercode=445")), 0, "u1");
    ASSERT_TRUE(reported(2));
    EXPECT_EQ(delegate->errors()[1].code, 445);
    ASSERT_TRUE(player->currentPlayerItem()) << "a warning installs the item all the same";
    ASSERT_TRUE(
        testsupport::runMainUntil([&] { return player->currentPlayerItem()->status() != av::ItemStatusUnknown; }, 90));
    EXPECT_EQ(player->currentPlayerItem()->status(), av::ItemStatusReadyToPlay);
}

TEST_F(EnginePlayerTest, AnEngineThatDoesNotAnswerIsALoadErrorNotAWait) {
    QMMediaPlayerInfrastructureContext::cloudService()->invalidate();
    makePlayer();
    player->prepareToStream(playertest::vodItem(schedulingURL()), 0, "u1");
    ASSERT_TRUE(reported(1));
    EXPECT_LT(delegate->errors()[0].code, 0);
    EXPECT_FALSE(player->currentPlayerItem());
    EXPECT_EQ(player->currentPlayState(), QMMediaPlayerStateFailed);
}

}  // namespace
