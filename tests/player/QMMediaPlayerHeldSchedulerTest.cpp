// The play road while the CDN's scheduler keeps the engine waiting: the main
// loop turns on, the video plays once the scheduler answers, and an answer
// that arrives after its start was replaced, its player ended or its quality
// switched plays nothing. The demo service stands behind a front that holds
// each scheduler answer for three seconds, on the real clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <sstream>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadata.h"
#include "QMMediaPlayerKit/Classes/Core/QMZentoRVNStreamProviderImplementation.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpSession.h"
#include "platform/net/ServiceHosts.h"
#include "tests/player/MediaPlayerTestSupport.h"
#include "tests/player/PlayerPageTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

using foundation::RunLoop;
using SteadyTime = std::chrono::steady_clock::time_point;

// Under the engine's 5 s wait for the scheduler, so the hold cannot grow.
constexpr double kHold = 3;
// The longest the main loop may stand still while the scheduler holds: a
// loop held by the wait stands still the whole hold; a loaded machine stalls
// a thread for a fraction of this.
constexpr double kLongestTurn = kHold / 2;

double secondsBetween(SteadyTime from, SteadyTime to) { return std::chrono::duration<double>(to - from).count(); }

// Forwards every request to the demo service under the front's own Host, so
// that the stream information names the front as its scheduler; the
// scheduler's answers go back kHold seconds late.
class HeldSchedulerFront {
public:
    explicit HeldSchedulerFront(std::string demoBase) : demoBase_(std::move(demoBase)) {}

    std::string base() const { return server_.url(""); }
    std::vector<SteadyTime> schedulerArrivals() const {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    nettest::LoopbackHttpServer::Reply forward(const nettest::LoopbackHttpServer::Request& request) {
        net::HttpRequest onward;
        onward.url = demoBase_ + request.target;
        onward.headers = request.headers;
        onward.timeoutInterval = 10;
        const net::HttpResult result = net::HttpSession::sendSynchronousRequest(onward);
        nettest::LoopbackHttpServer::Reply reply;
        reply.status = result.response.statusCode;
        reply.contentType = result.response.headers.get("Content-Type").value_or("text/plain");
        reply.body = result.response.body;
        if (request.target.find("/cdn/gslb/") != std::string::npos) {
            std::lock_guard lock(mutex_);
            arrivals_.push_back(std::chrono::steady_clock::now());
            reply.delay = kHold;
        }
        return reply;
    }

    const std::string demoBase_;
    mutable std::mutex mutex_;
    std::vector<SteadyTime> arrivals_;
    nettest::LoopbackHttpServer server_{[this](const auto& request) { return forward(request); }};
};

class HeldSchedulerTest : public playerpagetest::PlayerPageTest {
protected:
    void SetUp() override {
        PlayerPageTest::SetUp();
        // The main loop's timers have to keep real time for their gaps to mean anything.
        foundation::Clock::useReal();
        front = std::make_unique<HeldSchedulerFront>(demo.baseUrl());
        net::ServiceHosts::shared().set(net::ServiceHost::StreamScheduling, front->base());
    }
    void TearDown() override {
        PlayerPageTest::TearDown();
        front.reset();
    }

    // Waits until the engine asks the scheduler; the time it did.
    std::optional<SteadyTime> schedulerAsked() const {
        if (!testsupport::runMainUntil([&] { return !front->schedulerArrivals().empty(); }, 30)) return std::nullopt;
        return front->schedulerArrivals().front();
    }
    // The time the engine asked the scheduler, when the main loop is free
    // again while the scheduler holds its answer.
    std::optional<SteadyTime> schedulerAskedAndHolds() const {
        const auto asked = schedulerAsked();
        EXPECT_TRUE(asked) << engineLog();
        if (!asked) return std::nullopt;
        const double waited = secondsBetween(*asked, std::chrono::steady_clock::now());
        EXPECT_LT(waited, kHold / 2) << "the main loop was held";
        return waited < kHold / 2 ? asked : std::nullopt;
    }
    // Loads the player through the held scheduler; as schedulerAskedAndHolds().
    std::optional<SteadyTime> loadThroughTheHeldScheduler(QMMediaPlayer& player) const {
        player.prepareToStream(playertest::vodItem(front->base() + "/cdn/gslb/vod/demo?quality=800"), 0, "u1");
        return schedulerAskedAndHolds();
    }
    // Runs the main loop past the held answer, and a little more for it to be handled.
    static void outwaitTheHold(SteadyTime asked) {
        RunLoop::main().runFor(std::max(0.0, kHold + 1.5 - secondsBetween(asked, std::chrono::steady_clock::now())));
    }
    // A player on the engine provider that reports to the test's delegate.
    std::shared_ptr<QMMediaPlayer> enginePlayer() {
        auto provider = QMZentoRVNStreamProviderImplementation::provider();
        av::LoadOptions options;
        options.openTimeout = options.readTimeout = 60;
        provider->setLoadOptions(options);
        auto player = QMMediaPlayer::create(provider);
        player->setDelegate(delegate);
        return player;
    }
    static bool playing(const QMMediaPlayerViewController& page) {
        return page.currentMediaPlayerState() == QMMediaPlayerStatePlaying && page.currentPlaybackTime() > 0.5;
    }

    std::unique_ptr<HeldSchedulerFront> front;
    std::shared_ptr<playertest::RecordingDelegate> delegate = std::make_shared<playertest::RecordingDelegate>();
};

TEST_F(HeldSchedulerTest, MainLoopTurnsOnWhileTheSchedulerHoldsAndTheVideoThenPlays) {
    std::vector<SteadyTime> fires;
    RunLoop::main().every(0.1, [&fires] { fires.push_back(std::chrono::steady_clock::now()); });
    auto page = makePage();
    page->startToPlay(request("v-1", QMMediaStreamTypeVOD));
    const auto asked = schedulerAsked();
    ASSERT_TRUE(asked) << engineLog();
    ASSERT_TRUE(waitForItem(*page, 60)) << engineLog();
    const auto installed = std::chrono::steady_clock::now();
    EXPECT_GE(secondsBetween(*asked, installed), kHold - 0.2) << "the engine waited for the scheduler";
    ASSERT_TRUE(testsupport::runMainUntil([&] { return fires.back() > installed; }, 5));

    // Every gap between two fires that reaches into the wait.
    double longest = 0;
    for (size_t at = 1; at < fires.size(); ++at)
        if (fires[at] > *asked && fires[at - 1] < installed)
            longest = std::max(longest, secondsBetween(fires[at - 1], fires[at]));
    EXPECT_LT(longest, kLongestTurn) << "the main loop stood still while the engine waited";

    ASSERT_TRUE(testsupport::runMainUntil([&] { return playing(*page); }, 60)) << engineLog();
    EXPECT_FALSE(page->playErrorView());
}

// A start replaced while the scheduler holds: the first player, though someone
// still holds it, takes nothing from its late answer (the engine turns away
// the stream the first player stopped), and the page plays the second start
// without an error from the first.
TEST_F(HeldSchedulerTest, AStartReplacedWhileTheSchedulerHoldsDropsTheLateAnswer) {
    auto page = makePage();
    page->startToPlay(request("v-1", QMMediaStreamTypeVOD));
    const auto asked = schedulerAskedAndHolds();
    ASSERT_TRUE(asked);
    const auto first = page->mediaPlayer();
    ASSERT_TRUE(first);

    page->startToPlay(request("v-1", QMMediaStreamTypeVOD));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->mediaPlayer() != first; }, 5));
    outwaitTheHold(*asked);
    EXPECT_FALSE(first->currentPlayerItem()) << "the replaced start's answer played";
    EXPECT_FALSE(first->videoPlayer());
    EXPECT_NE(first->currentPlayState(), QMMediaPlayerStateFailed) << "the replaced start's refusal reached it";

    ASSERT_TRUE(waitForItem(*page, 60)) << engineLog();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return playing(*page); }, 60)) << engineLog();
    EXPECT_FALSE(page->playErrorView());
}

// A player ended while its load waits hears nothing of the late answer, the
// engine's refusal of the stream it was told to stop included.
TEST_F(HeldSchedulerTest, AnEndedPlayerHearsNothingOfItsLateAnswer) {
    auto player = enginePlayer();
    const auto asked = loadThroughTheHeldScheduler(*player);
    ASSERT_TRUE(asked);

    player->invalidate();
    outwaitTheHold(*asked);
    EXPECT_FALSE(player->currentPlayerItem());
    EXPECT_FALSE(player->videoPlayer());
    EXPECT_TRUE(delegate->errors().empty()) << delegate->errors().front().description();
    EXPECT_NE(player->currentPlayState(), QMMediaPlayerStateFailed);
}

// A quality chosen while the first load waits plays on; the engine then turns
// the first load away, and that late refusal is no error of this player.
TEST_F(HeldSchedulerTest, AQualitySwitchedWhileTheLoadWaitsKeepsItsStream) {
    auto player = enginePlayer();
    const auto asked = loadThroughTheHeldScheduler(*player);
    ASSERT_TRUE(asked);
    player->switchToStream(playertest::vodItem(demo.baseUrl() + "/cdn/gslb/vod/demo?quality=1300"));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return player->currentPlayerItem() != nullptr; }, 60)) << engineLog();
    const auto switched = player->currentPlayerItem();

    outwaitTheHold(*asked);
    EXPECT_EQ(player->currentPlayerItem(), switched);
    EXPECT_TRUE(delegate->errors().empty()) << delegate->errors().front().description();
    EXPECT_NE(player->currentPlayState(), QMMediaPlayerStateFailed);
    player->invalidate();
}

// The demo service itself holds every scheduler answer three seconds, and
// the engine keeps one stream: a switch's ask waits while the live item
// would reload its playlist every two seconds.
class HeldSchedulerLiveMatchTest : public playerpagetest::PlayerPageTest {
protected:
    void SetUp() override {
        PlayerPageTest::SetUp();
        foundation::Clock::useReal();
        const auto held = net::HttpSession::syncGET(demo.baseUrl() + "/demo/control?schedulerHold=3", 10);
        ASSERT_EQ(held.response.statusCode, 200) << held.response.body;
    }
    // The engine's lines about the play-URL exchange, which name its refusals.
    std::string engineExchangeLines() const {
        std::istringstream log(engineLog());
        std::string line, lines;
        while (std::getline(log, line))
            if (line.find("playUrlSync2") != std::string::npos || line.find("overflow") != std::string::npos)
                lines += line + "\n";
        return lines;
    }
    static std::shared_ptr<QMMediaPlayerItem> candidate(const QMMediaPlayerViewController& page,
                                                        const std::string& quality) {
        for (const auto& item : *page.mediaStreamSchedulingMetadata()->availableQualifiedStreamItems())
            if (item->qualityName() == quality) return item;
        return nullptr;
    }
    // Waits until the page plays the player's newest choice on a new item,
    // with no error shown and the quality button naming it.
    ::testing::AssertionResult playsTheChoice(const QMMediaPlayerViewController& page,
                                              const std::shared_ptr<av::PlayerItem>& before, const std::string& quality,
                                              int32_t timeshift) const {
        const auto player = page.mediaPlayer();
        const auto ended = [&] {
            const auto item = player->currentPlayerItem();
            return page.playErrorView() || (item && item != before && page.currentPlaybackTime() > 0.5 &&
                                            page.currentMediaPlayerState() == QMMediaPlayerStatePlaying);
        };
        if (!testsupport::runMainUntil(ended, 60))
            return ::testing::AssertionFailure() << "no end\n" << engineExchangeLines();
        if (page.playErrorView())
            return ::testing::AssertionFailure() << "the error view shows\n" << engineExchangeLines();
        if (player->currentStreamItem()->qualityName() != quality || player->currentTimeshiftPosition() != timeshift)
            return ::testing::AssertionFailure() << "plays " << player->currentStreamItem()->qualityName() << " at "
                                                 << player->currentTimeshiftPosition();
        const std::string label = page.mediaPlayerControlBar()->streamListHDButton()->currentTitle();
        if (label != QMMediaPlayerUtilities::humanReadableTitleWithQualityName(quality))
            return ::testing::AssertionFailure() << "the label reads " << label;
        return ::testing::AssertionSuccess();
    }
};

// Before the installed item held its reads, each of these ended on the error
// view with the engine's -3: its reload took the stream back from the ask.
TEST_F(HeldSchedulerLiveMatchTest, ASwitchATimeShiftAndFiveQuickSwitchesEachPlayTheNewestChoice) {
    auto page = makePage();
    page->startToPlay(request("l-1", QMMediaStreamTypeLive));
    ASSERT_TRUE(waitForItem(*page, 60)) << engineLog();
    ASSERT_TRUE(playsTheChoice(*page, nullptr, page->currentStreamItem()->qualityName(), 0));

    page->switchToStreamItem(candidate(*page, "flv_350"));
    EXPECT_TRUE(playsTheChoice(*page, page->mediaPlayer()->currentPlayerItem(), "flv_350", 0));

    page->playbackControlDidTimeShiftToPosition(*page->mediaPlayerControlBar(), 30);
    EXPECT_TRUE(playsTheChoice(*page, page->mediaPlayer()->currentPlayerItem(), "flv_350", 30));

    const auto before = page->mediaPlayer()->currentPlayerItem();
    for (const char* quality : {"flv_1000", "flv_350", "flv_1080p3m", "flv_350", "flv_1000"}) {
        page->switchToStreamItem(candidate(*page, quality));
        RunLoop::main().runFor(0.2);
    }
    EXPECT_TRUE(playsTheChoice(*page, before, "flv_1000", 30));
    EXPECT_EQ(engineLogCount("Channels overflow"), 0u) << engineExchangeLines();
}

}  // namespace
