// The player object over real clips on the virtual clock: its states, the
// delegate's callbacks, seeking, stream changes and the engine's codes.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaSessionVolume.h"
#include "platform/av/AudioSession.h"
#include "platform/av/Player.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "tests/player/MediaPlayerTestSupport.h"
#include "tests/player/QMMediaPlayerItemTestAccess.h"

namespace {

using foundation::RunLoop;
using playertest::PlayerClips;
using playertest::RecordingDelegate;
using playertest::StubProvider;
using Changes = std::vector<std::pair<QMMediaPlayerState, QMMediaPlayerState>>;

// A provider held like the engine while the CDN's scheduler keeps it
// waiting: each answer waits until the test lets it go, or kLongest seconds.
// What must not wait for it has to be done in a fraction of that, which
// leaves a loaded machine seconds.
class HeldProvider : public StubProvider {
public:
    static constexpr double kLongest = 30;  // seconds

    void loadPlayableItemWithMetadata(const std::shared_ptr<QMMediaPlayerItem>& item, int32_t timeshift,
                                      const std::optional<std::string>& parameter,
                                      const Completion& completion) override {
        {
            std::unique_lock lock(mutex_);
            ++arrived_;
            let_.wait_for(lock, std::chrono::duration<double>(kLongest), [&] { return !holding_; });
        }
        StubProvider::loadPlayableItemWithMetadata(item, timeshift, parameter, completion);
    }
    void hold() { setHolding(true); }
    void letGo() { setHolding(false); }
    // Asks that have reached the provider, held or not.
    int arrived() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

private:
    void setHolding(bool holding) {
        {
            std::lock_guard lock(mutex_);
            holding_ = holding;
        }
        let_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable let_;
    bool holding_ = false;
    int arrived_ = 0;
};

class MediaPlayerTest : public playertest::PlayerObjectTest {
protected:
    std::shared_ptr<QMMediaPlayer> makePlayer(
        const std::filesystem::path& clip, std::shared_ptr<StubProvider> provider = std::make_shared<StubProvider>()) {
        provider->file = clip.string();
        providers.push_back(provider);
        auto player = QMMediaPlayer::create(provider);
        auto delegate = std::make_shared<RecordingDelegate>();
        delegates.push_back(delegate);
        player->setDelegate(delegate);
        return player;
    }
    RecordingDelegate& delegateOf(const QMMediaPlayer& player) {
        return static_cast<RecordingDelegate&>(*player.delegate());
    }
    // A change that comes with a new item waits for the item to open.
    bool sawChange(const QMMediaPlayer& player, QMMediaPlayerState from, QMMediaPlayerState to) {
        return testsupport::runMainUntil(
            [&] {
                auto changes = delegateOf(player).changes();
                return std::find(changes.begin(), changes.end(), std::pair(from, to)) != changes.end();
            },
            30);
    }

    std::vector<std::shared_ptr<StubProvider>> providers;
    std::vector<std::shared_ptr<RecordingDelegate>> delegates;
};

TEST_F(MediaPlayerTest, LoadReportsReadinessThenHalfSecondTicksAndOneEnd) {
    auto player = makePlayer(PlayerClips::shared().shortClip);
    RecordingDelegate& delegate = delegateOf(*player);
    ASSERT_TRUE(loadAndWait(*player, playertest::vodItem("http://127.0.0.1:1/gslb?a=1")));
    drainProcessingQueue();
    EXPECT_EQ(delegate.readyCalls, 1);
    EXPECT_EQ(player->currentPlayState(), QMMediaPlayerStatePlaying);
    // The item's first values are reported at once: not yet buffered, not
    // yet likely to keep up; the unknown status (8) is stored unreported.
    Changes first = delegate.changes();
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(Changes(first.begin(), first.begin() + 2), (Changes{{8, 1}, {1, 5}}));
    EXPECT_NEAR(player->currentItemDuration(), 4, 0.2);
    EXPECT_FALSE(player->canMoveProgress());

    player->play();
    for (int step = 0; step < 4; ++step) RunLoop::main().advance(0.5);
    EXPECT_EQ(delegate.ticks(), (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
    EXPECT_TRUE(player->canMoveProgress());
    for (int step = 0; step < 8; ++step) RunLoop::main().advance(0.5);
    EXPECT_EQ(player->currentPlayState(), QMMediaPlayerStateFinished);
    EXPECT_EQ(delegate.endCalls, 1);
    EXPECT_TRUE(sawChange(*player, QMMediaPlayerStatePlaying, QMMediaPlayerStateFinished));
}

// At exit the main loop stops with an answer still to take: its item goes
// with the player (and its media thread is joined), not left in a task that
// never runs.
TEST_F(MediaPlayerTest, AnAnswerTheMainLoopNeverTakesGoesWithItsPlayer) {
    auto player = makePlayer(PlayerClips::shared().shortClip);
    player->prepareToStream(playertest::vodItem("http://127.0.0.1:1/gslb?a=1"), 0, "u1");
    drainProcessingQueue();
    const std::weak_ptr<av::PlayerItem> answered = providers.back()->lastItem;
    ASSERT_FALSE(answered.expired()) << "the provider answered";
    EXPECT_FALSE(player->currentPlayerItem()) << "the main loop has not turned";

    player.reset();
    EXPECT_TRUE(answered.expired());
}

TEST_F(MediaPlayerTest, SeeksStayInsideTheItemAndRefuseNaN) {
    struct Case {
        double target;
        std::optional<double> position;  // where the item stands after the seek; none: no seek
        QMMediaPlayerState reported;     // what the seek reports after 4
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{2, 2, 2}, {4, 3, 2}, {60, 3, 2}, {-1, std::nullopt, 6}, {nan, std::nullopt, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto player = makePlayer(PlayerClips::shared().shortClip);
        ASSERT_TRUE(loadAndWait(*player, playertest::vodItem("http://127.0.0.1:1/gslb?a=1")));
        ASSERT_NEAR(player->currentItemDuration(), 4, 0.01);
        const QMMediaPlayerState before = player->currentPlayState();
        player->seekToTime(c.target);
        if (c.reported < 0) {
            EXPECT_EQ(player->currentPlayState(), before) << "refused without a state change";
        } else {
            EXPECT_TRUE(sawChange(*player, QMMediaPlayerStateSeeking, c.reported));
        }
        if (c.position) {
            EXPECT_NEAR(player->currentPlaybackTime(), *c.position, 1e-6);
        } else {
            EXPECT_EQ(player->currentPlaybackTime(), 0);
        }
        player->invalidate();
    }
}

TEST_F(MediaPlayerTest, AnotherPlayersEndLeavesThisOnePlaying) {
    auto first = makePlayer(PlayerClips::shared().longClip);
    auto second = makePlayer(PlayerClips::shared().shortClip);
    ASSERT_TRUE(loadAndWait(*first, playertest::vodItem("http://127.0.0.1:1/gslb?a=1", "long"), 0, 6));
    ASSERT_TRUE(loadAndWait(*second, playertest::vodItem("http://127.0.0.1:1/gslb?a=2", "short")));
    first->play();
    second->play();
    for (int step = 0; step < 12; ++step) RunLoop::main().advance(0.5);

    EXPECT_EQ(second->currentPlayState(), QMMediaPlayerStateFinished);
    EXPECT_EQ(delegateOf(*second).endCalls, 1);
    EXPECT_EQ(first->currentPlayState(), QMMediaPlayerStatePlaying);
    EXPECT_EQ(delegateOf(*first).endCalls, 0);
    EXPECT_EQ(first->videoPlayer()->rate(), 1);
    EXPECT_NEAR(first->currentPlaybackTime(), 6, 1e-6);
}

// Counts every call in a counter that outlives it.
class CountingDelegate : public QMMediaPlayerDelegate {
public:
    explicit CountingDelegate(std::shared_ptr<std::atomic<int>> calls) : calls_(std::move(calls)) {}
    void willPlayMediaItem(QMMediaPlayer&, const std::shared_ptr<QMMediaPlayerItem>&) override { ++*calls_; }
    void didChangeStateFrom(QMMediaPlayer&, QMMediaPlayerState, QMMediaPlayerState) override { ++*calls_; }
    void didArriveProgressTime(QMMediaPlayer&, double, double) override { ++*calls_; }

private:
    std::shared_ptr<std::atomic<int>> calls_;
};

TEST_F(MediaPlayerTest, ADelegateThatIsGoneHearsNothing) {
    auto player = makePlayer(PlayerClips::shared().shortClip);
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto delegate = std::make_shared<CountingDelegate>(calls);
    player->setDelegate(delegate);
    std::weak_ptr<CountingDelegate> watched = delegate;
    delegate.reset();
    EXPECT_TRUE(watched.expired()) << "the player does not keep its delegate";

    ASSERT_TRUE(loadAndWait(*player, playertest::vodItem("http://127.0.0.1:1/gslb?a=1")));
    player->play();
    RunLoop::main().advance(1);
    drainProcessingQueue();
    EXPECT_EQ(*calls, 0);
    // Without anyone to report to, only the unreported states are stored.
    EXPECT_EQ(player->currentPlayState(), QMMediaPlayerStateUnknown);
}

TEST_F(MediaPlayerTest, OnlyReportedStatesAreStored) {
    auto player = makePlayer(PlayerClips::shared().shortClip);
    auto delegate = std::make_shared<RecordingDelegate>(std::set{QMMediaPlayerDelegate::Callback::DidChangeState});
    player->setDelegate(delegate);
    ASSERT_TRUE(loadAndWait(*player, playertest::vodItem("http://127.0.0.1:1/gslb?a=1")));
    EXPECT_EQ(player->currentPlayState(), QMMediaPlayerStatePlaying) << "ready is reported through another call";
    player->pause();
    EXPECT_EQ(player->currentPlayState(), QMMediaPlayerStatePlaying);
    EXPECT_EQ(player->videoPlayer()->rate(), 0) << "the pause itself happens";
}

TEST_F(MediaPlayerTest, AudioRouteAndVolumeReachTheDelegate) {
    QMMediaSessionVolume::sharedVolume();
    auto player = makePlayer(PlayerClips::shared().longClip);
    RecordingDelegate& delegate = delegateOf(*player);
    ASSERT_TRUE(loadAndWait(*player, playertest::vodItem("http://127.0.0.1:1/gslb?a=1"), 0, 0));
    player->play();
    auto& session = av::AudioSession::sharedInstance();

    session.raiseRouteChange(av::AudioSession::kRouteSpeaker);
    ASSERT_TRUE(sawChange(*player, QMMediaPlayerStatePlaying, QMMediaPlayerStatePaused));
    EXPECT_EQ(player->videoPlayer()->rate(), 1) << "the speaker route alone does not pause";
    session.raiseRouteChange(av::AudioSession::kRouteHeadphone);
    ASSERT_TRUE(sawChange(*player, QMMediaPlayerStatePaused, QMMediaPlayerStatePlaying));
    EXPECT_EQ(player->currentPlayState(), QMMediaPlayerStatePlaying);

    session.setOutputVolume(0.25f);
    EXPECT_TRUE(testsupport::runMainUntil([&] { return delegate.lastVolume == 0.25f; }));
    session.setOutputVolume(0.5f);
    testsupport::runMainUntil([&] { return delegate.lastVolume == 0.5f; });
}

TEST_F(MediaPlayerTest, EngineCodesAndFailedExchangesReachTheDelegate) {
    struct Case {
        long code;
        bool installs;
        int cancels;
        bool failed;  // state 7
    };
    const Case cases[] = {{444, false, 1, false}, {445, true, 0, false}, {0, true, 0, false},  {-1, false, 0, true},
                          {-3, false, 0, true},   {-4, false, 0, true},  {-5, false, 0, true}, {-6, false, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto player = makePlayer(PlayerClips::shared().shortClip);
        StubProvider& provider = *providers.back();
        provider.error = net::Error{"com.korvanta.rvn.error", c.code, {}};
        if (c.failed) provider.file.reset();  // the engine names no usable URL then
        player->prepareToStream(playertest::vodItem("http://127.0.0.1:1/gslb?a=1"), 0, "u1");
        // Every case installs an item or reports an error, once the answer is back on the main loop.
        ASSERT_TRUE(testsupport::runMainUntil(
            [&] { return player->currentPlayerItem() || !delegateOf(*player).errors().empty(); }, 10));
        EXPECT_EQ(player->currentPlayerItem() != nullptr, c.installs);
        EXPECT_EQ(provider.cancels, c.cancels);
        const auto errors = delegateOf(*player).errors();
        if (c.code == 0) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].code, c.code);
        }
        EXPECT_EQ(player->currentPlayState() == QMMediaPlayerStateFailed, c.failed);
        player->invalidate();
    }
}

TEST_F(MediaPlayerTest, SwitchKeepsTheOnDemandPositionAndARefusedSwitchKeepsTheOldQuality) {
    auto player = makePlayer(PlayerClips::shared().longClip);
    StubProvider& provider = *providers.back();
    ASSERT_TRUE(loadAndWait(*player, playertest::vodItem("http://127.0.0.1:1/gslb?a=1"), 0, 3));
    player->play();
    for (int step = 0; step < 6; ++step) RunLoop::main().advance(0.5);
    auto first = player->currentPlayerItem();

    provider.error = net::Error{"com.korvanta.rvn.error", 444, {}};
    player->switchToStream(playertest::vodItem("http://127.0.0.1:1/gslb?q=2"));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return !delegateOf(*player).errors().empty(); }, 30));
    EXPECT_EQ(player->currentPlayerItem(), first);
    EXPECT_EQ(delegateOf(*player).errors().size(), 1u);

    provider.error.reset();
    player->switchToStream(playertest::vodItem("http://127.0.0.1:1/gslb?q=3"));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return player->currentPlayerItem() != first; }, 30));
    EXPECT_TRUE(sawChange(*player, QMMediaPlayerStateSeeking, QMMediaPlayerStatePlaying));
    EXPECT_NEAR(player->currentPlaybackTime(), 3, 1e-6);

    // An on-demand stream has no live edge to move from.
    const int loads = provider.loads;
    player->timeshiftPlayer(120);
    EXPECT_EQ(provider.loads, loads);
    EXPECT_EQ(player->currentTimeshiftPosition(), 120);
}

TEST_F(MediaPlayerTest, ALiveStreamShiftsThroughTheProviderAndAQualitySwitchKeepsTheShift) {
    auto player = makePlayer(PlayerClips::shared().longClip);
    StubProvider& provider = *providers.back();
    auto live = playertest::vodItem("http://127.0.0.1:1/gslb?live=1", "l1");
    Edit(*live).resource.type = QMMediaStreamTypeLive;
    ASSERT_TRUE(loadAndWait(*player, live, 0, 0));
    const auto first = player->currentPlayerItem();
    player->timeshiftPlayer(120);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return player->currentPlayerItem() != first; }, 30));
    const auto shifted = player->currentPlayerItem();
    player->switchToStream(live);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return player->currentPlayerItem() != shifted; }, 30));
    drainProcessingQueue();
    EXPECT_EQ(provider.timeshifts, (std::vector<int32_t>{0, 120, 120}));
    ASSERT_TRUE(testsupport::runMainUntil(
        [&] { return player->currentPlayerItem()->status() == av::ItemStatusReadyToPlay; }, 30));
    const Changes changes = delegateOf(*player).changes();
    EXPECT_EQ(std::count(changes.begin(), changes.end(), std::pair<QMMediaPlayerState, QMMediaPlayerState>(4, 2)), 0)
        << "a live switch does not seek";
}

// A quality switch and a time shift leave the caller at once while the
// provider waits, the main loop turns meanwhile, and the new item comes with
// the answer.
TEST_F(MediaPlayerTest, SwitchAndTimeShiftLeaveTheMainLoopTurningWhileTheProviderWaits) {
    auto live = playertest::vodItem("http://127.0.0.1:1/gslb?live=1", "l1");
    Edit(*live).resource.type = QMMediaStreamTypeLive;
    struct Case {
        const char* change;
        std::shared_ptr<QMMediaPlayerItem> item;
        std::function<void(QMMediaPlayer&)> make;
    };
    const Case cases[] = {
        {"quality switch", playertest::vodItem("http://127.0.0.1:1/gslb?q=1"),
         [](QMMediaPlayer& player) { player.switchToStream(playertest::vodItem("http://127.0.0.1:1/gslb?q=2")); }},
        {"time shift", live, [](QMMediaPlayer& player) { player.timeshiftPlayer(120); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        auto provider = std::make_shared<HeldProvider>();
        auto player = makePlayer(PlayerClips::shared().shortClip, provider);
        ASSERT_TRUE(loadAndWait(*player, c.item));
        const auto first = player->currentPlayerItem();

        provider->hold();
        const auto called = std::chrono::steady_clock::now();
        c.make(*player);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - called;
        EXPECT_LT(took.count(), HeldProvider::kLongest / 2) << "the caller waited for the provider";
        bool turned = false;
        RunLoop::main().post([&turned] { turned = true; });
        EXPECT_TRUE(testsupport::runMainUntil([&] { return turned && provider->arrived() == 2; }, 10));
        EXPECT_TRUE(player->currentPlayerItem() == first) << "a new item before the provider answered";

        provider->letGo();
        EXPECT_TRUE(testsupport::runMainUntil([&] { return player->currentPlayerItem() != first; }, 30));
        player->invalidate();
    }
}

// Asks waiting for the engine leave the shared worker pool to the other
// background queues: pictures, stores and reports go on meanwhile.
TEST_F(MediaPlayerTest, AsksWaitingForTheProviderLeaveTheWorkerPoolFree) {
    auto provider = std::make_shared<HeldProvider>();
    provider->hold();
    std::vector<std::shared_ptr<QMMediaPlayer>> waiting;
    for (int ask = 0; ask < 4; ++ask) {
        waiting.push_back(makePlayer(PlayerClips::shared().shortClip, provider));
        waiting.back()->prepareToStream(playertest::vodItem("http://127.0.0.1:1/gslb?a=" + std::to_string(ask)), 0,
                                        "u1");
    }
    ASSERT_TRUE(testsupport::runMainUntil([&] { return provider->arrived() >= 1; }, 10));

    foundation::DispatchQueue other("com.korvanta.test.pictures");
    const auto queued = std::chrono::steady_clock::now();
    std::atomic<double> startedAfter{-1};
    other.async(
        [&] { startedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - queued).count(); });
    ASSERT_TRUE(testsupport::runMainUntil([&] { return startedAfter >= 0; }, 2 * HeldProvider::kLongest));
    EXPECT_LT(startedAfter, HeldProvider::kLongest / 3) << "the task waited for the provider";
    provider->letGo();
    for (auto& player : waiting) player->invalidate();
}

TEST_F(MediaPlayerTest, RestartInstallsTheUrlAndPlaysOnlyWhereItShould) {
    const std::string clip = PlayerClips::shared().longClip.string();
    auto player = makePlayer(clip);
    ASSERT_TRUE(loadAndWait(*player, playertest::vodItem("http://127.0.0.1:1/gslb?a=1"), 0, 0));
    player->restartToPlayVideoUrl(clip, 0, std::nullopt);
    EXPECT_EQ(player->currentPlayerItem()->url(), clip);
    EXPECT_EQ(player->videoPlayer()->rate(), 0) << "at position 0 nothing more happens";

    auto installed = player->currentPlayerItem();
    player->restartToPlayLiveUrl(clip, net::Error{"com.korvanta.rvn.error", 444, {}});
    EXPECT_EQ(player->currentPlayerItem(), installed) << "a refused restart changes nothing";

    player->restartToPlayVideoUrl(clip, 30, std::nullopt);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return player->currentPlaybackTime() == 30; }, 30));
    EXPECT_EQ(player->videoPlayer()->rate(), 1);
}

TEST_F(MediaPlayerTest, ALoadFromAPositionStartsThere) {
    auto player = makePlayer(PlayerClips::shared().longClip);
    ASSERT_TRUE(loadAndWait(*player, playertest::vodItem("http://127.0.0.1:1/gslb?a=1"), 95, 0));
    EXPECT_TRUE(testsupport::runMainUntil([&] { return player->currentPlaybackTime() == 95; }));
}

TEST_F(MediaPlayerTest, InvalidatingAPlayerWithoutAnItemOnlyStopsTheStream) {
    auto player = makePlayer(PlayerClips::shared().shortClip);
    StubProvider& provider = *providers.back();
    player->invalidate();
    EXPECT_EQ(provider.cancels, 1);
    EXPECT_FALSE(player->videoPlayer());
}

}  // namespace
