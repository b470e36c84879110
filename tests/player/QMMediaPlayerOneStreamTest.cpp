// Quality switches and time shifts of a live stream against a stand-in for
// the engine that keeps one stream at a time, as the engine does: asking for
// a stream opens it and closes the other; the answer comes only once the
// scheduler has answered, three seconds later, and a stream closed meanwhile
// is refused with the engine's -3. The live playlist asks to be reloaded
// every two seconds, and every reload of a stream opens it again. All on the
// real clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "platform/av/Player.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "tests/player/MediaPlayerTestSupport.h"
#include "tests/player/QMMediaPlayerItemTestAccess.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

using foundation::RunLoop;
using playertest::RecordingDelegate;
using SteadyClock = std::chrono::steady_clock;

constexpr double kSchedulerHold = 3;  // seconds
constexpr int kSegmentSeconds = 2;
constexpr int kSegments = 40;
constexpr int kWindowSegments = 3;

// Two-second segments of one continuous clip, made once per process.
struct LiveSegments {
    static const LiveSegments& shared() {
        static const LiveSegments segments = [] {
            static testsupport::TempDir dir;
            LiveSegments made;
            made.folder = dir.path();
            const std::string command =
                "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=10 -t " +
                std::to_string(kSegments * kSegmentSeconds) +
                " -c:v libx264 -preset ultrafast -g 10 -bf 0 -pix_fmt yuv420p -f hls -hls_time 2 -hls_list_size 0"
                " -hls_segment_filename '" +
                (made.folder / "seg%d.ts").string() + "' '" + (made.folder / "all.m3u8").string() + "'";
            made.made = testsupport::runCommand(command) == 0 &&
                        std::filesystem::exists(made.folder / ("seg" + std::to_string(kSegments - 1) + ".ts"));
            return made;
        }();
        return segments;
    }
    std::filesystem::path folder;
    bool made = false;
};

// The engine's local server for this test: "/play?stream=K" opens stream K
// (closing any other) and answers its live playlist; "/slices/N.ts" a
// segment (the media reader takes segments by their extension).
class OneStreamEngine {
public:
    std::string playUrl(const std::string& stream) const { return server_.url("/play?stream=" + stream); }

    // What the engine does for an ask: opens the stream, waits for the
    // scheduler, and answers whether the stream is still the open one.
    bool ask(const std::string& stream) {
        {
            std::lock_guard lock(mutex_);
            ++asks_[stream];
        }
        open(stream);
        std::this_thread::sleep_for(std::chrono::duration<double>(kSchedulerHold));
        std::lock_guard lock(mutex_);
        return open_ == stream;
    }
    int asks(const std::string& stream) const {
        std::lock_guard lock(mutex_);
        auto found = asks_.find(stream);
        return found == asks_.end() ? 0 : found->second;
    }
    // Reloads of a stream's playlist so far.
    int reloads(const std::string& stream) const {
        int count = 0;
        for (const auto& request : server_.requests())
            if (request.target == "/play?stream=" + stream) ++count;
        return count;
    }

private:
    void open(const std::string& stream) {
        std::lock_guard lock(mutex_);
        open_ = stream;
    }
    nettest::LoopbackHttpServer::Reply serve(const nettest::LoopbackHttpServer::Request& request) {
        const std::string& target = request.target;
        if (target.rfind("/play?stream=", 0) == 0) {
            open(target.substr(target.find('=') + 1));
            return {200, "application/vnd.apple.mpegurl", playlist()};
        }
        if (target.rfind("/slices/", 0) == 0) {
            const auto file = LiveSegments::shared().folder / ("seg" + target.substr(std::strlen("/slices/")));
            if (std::filesystem::exists(file)) return {200, "video/MP2T", testsupport::readFile(file)};
        }
        return {404, "text/plain", "not here"};
    }
    // The last segments recorded by now, the newest one growing every two seconds.
    std::string playlist() const {
        const double since = std::chrono::duration<double>(SteadyClock::now() - started_).count();
        const int newest = std::min(kWindowSegments - 1 + int(since / kSegmentSeconds), kSegments - 1);
        const int first = newest - (kWindowSegments - 1);
        std::ostringstream text;
        text << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" << kSegmentSeconds
             << "\n#EXT-X-MEDIA-SEQUENCE:" << first << "\n";
        for (int n = first; n <= newest; ++n) text << "#EXTINF:" << kSegmentSeconds << ".0,\n/slices/" << n << ".ts\n";
        return text.str();
    }

    mutable std::mutex mutex_;
    std::string open_;
    std::map<std::string, int> asks_;
    const SteadyClock::time_point started_ = SteadyClock::now();
    nettest::LoopbackHttpServer server_{[this](const auto& request) { return serve(request); }};
};

// The engine provider's part against the stand-in: the stream is named by
// the quality and the time shift, and a refused stream is the engine's -3.
class OneStreamProvider : public QMMediaStreamProvider {
public:
    explicit OneStreamProvider(OneStreamEngine& engine) : engine_(engine) {}
    void loadPlayableItemWithMetadata(const std::shared_ptr<QMMediaPlayerItem>& item, int32_t timeshift,
                                      const std::optional<std::string>&, const Completion& completion) override {
        if (silent) return;
        const std::string stream = item->qualityName() + "-" + std::to_string(timeshift);
        const bool open = engine_.ask(stream);
        if (!open || answerCode != 0) {
            completion(net::Error{"com.korvanta.rvn.error", open ? answerCode.load() : -3, {}}, nullptr);
            return;
        }
        av::LoadOptions options;
        options.openTimeout = options.readTimeout = 30;
        completion(std::nullopt, av::PlayerItem::playerItemWithURL(engine_.playUrl(stream), options));
    }

    // Once set, the code every ask answers, with no item.
    std::atomic<long> answerCode{0};
    // Once set, asks are not answered at all, as for an item without a
    // scheduling URL.
    std::atomic<bool> silent{false};

private:
    OneStreamEngine& engine_;
};

std::shared_ptr<QMMediaPlayerItem> liveItem(const std::string& quality) {
    auto item = std::make_shared<QMMediaPlayerItem>("l1", QMMediaStreamTypeLive, quality);
    item->setPreferredSchedulingStreamURL("http://127.0.0.1:1/gslb/live?quality=" + quality);
    return item;
}

class OneStreamEngineTest : public playertest::PlayerObjectTest {
protected:
    void SetUp() override {
        PlayerObjectTest::SetUp();
        ASSERT_TRUE(LiveSegments::shared().made) << "ffmpeg could not make the live segments";
        foundation::Clock::useReal();
        startOver();
    }
    void TearDown() override {
        endPlayer();
        PlayerObjectTest::TearDown();
    }
    // A fresh engine and player, once the last player's asks are all answered.
    void startOver() {
        endPlayer();
        engine = std::make_unique<OneStreamEngine>();
        delegate = std::make_shared<RecordingDelegate>();
        provider = std::make_shared<OneStreamProvider>(*engine);
        player = QMMediaPlayer::create(provider);
        player->setDelegate(delegate);
    }
    void endPlayer() {
        if (player) player->invalidate();
        player.reset();
        drainProcessingQueue();
    }

    // Waits until the player's item plays the stream, or an error comes.
    ::testing::AssertionResult plays(const std::string& stream) {
        const auto done = [&] {
            auto item = player->currentPlayerItem();
            return !delegate->errors().empty() ||
                   (item && item->url() == engine->playUrl(stream) && item->status() == av::ItemStatusReadyToPlay);
        };
        testsupport::runMainUntil(done, 30);
        if (!delegate->errors().empty())
            return ::testing::AssertionFailure() << "error " << delegate->errors().front().code;
        auto item = player->currentPlayerItem();
        if (!item || item->url() != engine->playUrl(stream))
            return ::testing::AssertionFailure() << "installed: " << (item ? item->url() : "nothing");
        // The page starts playback once the item is ready; the picture then moves.
        player->play();
        const double from = player->currentPlaybackTime();
        if (!testsupport::runMainUntil([&] { return player->currentPlaybackTime() > from + 0.5; }, 30))
            return ::testing::AssertionFailure() << stream << " stands still";
        if (player->currentStreamItem()->qualityName() + "-" + std::to_string(player->currentTimeshiftPosition()) !=
            stream)
            return ::testing::AssertionFailure() << "the player names " << player->currentStreamItem()->qualityName();
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<OneStreamEngine> engine;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<OneStreamProvider> provider;
    std::shared_ptr<QMMediaPlayer> player;
};

// Before any of it, the old item's reload during the scheduler's wait took
// the stream back and the switch failed with -3.
TEST_F(OneStreamEngineTest, ASwitchATimeShiftAndFiveQuickSwitchesEachPlayTheNewestChoice) {
    player->prepareToStream(liveItem("flv_1000"), 0, "u1");
    ASSERT_TRUE(plays("flv_1000-0"));
    // Long enough for the playlist to have been reloaded.
    RunLoop::main().runFor(kSegmentSeconds + 0.5);
    ASSERT_GT(engine->reloads("flv_1000-0"), 1);

    player->switchToStream(liveItem("flv_350"));
    const int reloadsAtTheAsk = engine->reloads("flv_1000-0");
    EXPECT_TRUE(plays("flv_350-0"));
    EXPECT_EQ(engine->reloads("flv_1000-0"), reloadsAtTheAsk) << "the old item asked while the switch waited";

    player->timeshiftPlayer(30);
    EXPECT_TRUE(plays("flv_350-30"));

    const char* const choices[] = {"flv_1000", "flv_350", "flv_1080p3m", "flv_350", "flv_1000"};
    for (const char* quality : choices) {
        player->switchToStream(liveItem(quality));
        RunLoop::main().runFor(0.2);
    }
    EXPECT_TRUE(plays("flv_1000-30"));
    EXPECT_EQ(engine->asks("flv_1080p3m-30"), 0) << "a choice replaced before its turn reached the engine";
}

// A switch that brings no new stream leaves the player on the one it had, by
// that stream's name: refused (444) or never answered (an item the provider
// cannot ask for), the old item reads and plays on; a failed exchange (-3)
// ends the play, and the old item asks the engine for nothing more.
TEST_F(OneStreamEngineTest, ASwitchThatBringsNoStreamLeavesThePlayerOnItsOldOne) {
    struct Case {
        const char* what;
        long code;  // 0: the provider never answers
        bool readsOn;
    };
    for (const Case c : {Case{"refused", 444, true}, Case{"failed", -3, false}, Case{"never answered", 0, true}}) {
        SCOPED_TRACE(c.what);
        startOver();
        player->prepareToStream(liveItem("flv_1000"), 0, "u1");
        ASSERT_TRUE(plays("flv_1000-0"));
        const auto first = player->currentPlayerItem();

        provider->answerCode = c.code;
        provider->silent = c.code == 0;
        player->switchToStream(liveItem("flv_350"));
        EXPECT_FALSE(first->isReading()) << "the old item read while the switch waited";
        ASSERT_TRUE(testsupport::runMainUntil([&] { return !delegate->errors().empty() || first->isReading(); }, 30));
        const auto errors = delegate->errors();
        EXPECT_EQ(errors.empty() ? 0 : errors.front().code, c.code);
        EXPECT_EQ(player->currentPlayerItem(), first);
        EXPECT_EQ(player->currentStreamItem()->qualityName(), "flv_1000");
        EXPECT_EQ(first->isReading(), c.readsOn);
        const int reloads = engine->reloads("flv_1000-0");
        RunLoop::main().runFor(kSegmentSeconds + 1.5);
        EXPECT_EQ(engine->reloads("flv_1000-0") > reloads, c.readsOn);
    }
}

}  // namespace
