// The player on real media made by ffmpeg, read over loopback HTTP or from
// files, with time driven by the virtual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <thread>

#include "platform/av/Player.h"
#include "platform/av/PlayerItem.h"
#include "platform/av/PlayerLayer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "tests/platform/av/MediaHttpServer.h"
#include "tests/platform/av/TestMedia.h"
#include "tests/support/TestSupport.h"

namespace {

using av::MediaError;
using av::MediaTime;
using av::Player;
using av::PlayerItem;
using av::PlayerLayer;
using foundation::NotificationCenter;
using foundation::RunLoop;

double elapsedSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class PlayerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(media.made) << "ffmpeg could not make the test media";
        foundation::Clock::useVirtual();
        RunLoop::main().resetForTesting();
        server = std::make_unique<avtest::MediaHttpServer>(media.dir);
    }
    void TearDown() override {
        for (auto token : notificationTokens) NotificationCenter::defaultCenter().removeObserver(token);
        player.reset();
        item.reset();
        server.reset();
        RunLoop::main().resetForTesting();
        foundation::Clock::useReal();
    }

    std::shared_ptr<PlayerItem> load(const std::string& url, av::LoadOptions options = {}) {
        item = PlayerItem::playerItemWithURL(url, options);
        return item;
    }
    bool waitForStatus() {
        return testsupport::runMainUntil([&] { return item->status() != av::ItemStatusUnknown; }, 30);
    }
    // Every packet read: from here on time depends on the clock alone.
    bool waitUntilFullyRead() {
        return testsupport::runMainUntil([&] { return item->playbackBufferFull(); }, 30);
    }
    void count(const char* name, int& counter, std::optional<MediaError>* error = nullptr) {
        notificationTokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name, item.get(), [&counter, error](const foundation::Notification& note) {
                ++counter;
                if (error) {
                    if (auto* carried = note.info<MediaError>(PlayerItem::kFailedToPlayToEndTimeErrorKey))
                        *error = *carried;
                }
            }));
    }

    const avtest::TestMedia& media = avtest::TestMedia::shared();
    std::unique_ptr<avtest::MediaHttpServer> server;
    std::shared_ptr<PlayerItem> item;
    std::shared_ptr<Player> player;
    std::vector<NotificationCenter::Token> notificationTokens;
};

TEST_F(PlayerTest, HlsStreamPlaysToItsEndOnTheClock) {
    load(server->url("/video.m3u8"));
    std::vector<int> statuses;
    item->addObserver(
        this, "status", foundation::KeyValueObservable::New | foundation::KeyValueObservable::Initial,
        [&](const foundation::KeyValueChange& change) { statuses.push_back(std::any_cast<int>(change.newValue)); });
    ASSERT_TRUE(waitForStatus());
    ASSERT_EQ(item->status(), av::ItemStatusReadyToPlay) << item->error()->description;
    EXPECT_EQ(statuses, (std::vector<int>{0, 1}));
    EXPECT_NEAR(item->duration().seconds(), media.hlsDuration, 0.1);
    EXPECT_EQ(item->presentationSize(), (ui::Size{double(media.width), double(media.height)}));
    EXPECT_EQ(item->tracks(), (std::vector<std::string>{"video", "audio"}));
    ASSERT_TRUE(waitUntilFullyRead());
    EXPECT_NEAR(item->loadedTimeRanges().at(0).end(), media.hlsDuration, 0.1);
    EXPECT_FALSE(item->playbackBufferEmpty());

    player = Player::create(item);
    auto layer = PlayerLayer::layerWithPlayer(player);
    std::vector<double> ticks;
    player->addPeriodicTimeObserver(MediaTime::fromSeconds(0.5),
                                    [&](MediaTime time) { ticks.push_back(time.seconds()); });
    int ends = 0, failures = 0;
    count(PlayerItem::kDidPlayToEndTimeNotification, ends);
    count(PlayerItem::kFailedToPlayToEndTimeNotification, failures);
    std::vector<double> rates;
    player->addObserver(
        this, "rate", foundation::KeyValueObservable::New,
        [&](const foundation::KeyValueChange& change) { rates.push_back(std::any_cast<double>(change.newValue)); });

    player->play();
    RunLoop::main().advance(1.0);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 1.0);
    // The picture shown is the last one at or before the time on the clock (25 a second).
    ASSERT_TRUE(testsupport::runMainUntil([&] { return layer->currentFrame().time > 1.0 - 0.041; }, 10));
    EXPECT_LE(layer->currentFrame().time, 1.0 + 1e-6);
    for (int step = 0; step < 10; ++step) RunLoop::main().advance(0.5);

    EXPECT_EQ(ends, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(rates, (std::vector<double>{1, 0}));
    const double end = player->currentTime().seconds();
    EXPECT_NEAR(end, media.hlsDuration, 0.1);
    // A tick every half second of the clock up to the end, then none.
    ASSERT_GE(ticks.size(), size_t(end / 0.5) - 1);
    ASSERT_LE(ticks.size(), size_t(end / 0.5));
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], 0.5 * double(i + 1), 1e-6) << i;

    ASSERT_TRUE(testsupport::runMainUntil([&] { return layer->currentFrame().time > end - 0.1; }, 10));
    const av::VideoFrame frame = layer->currentFrame();
    EXPECT_EQ(frame.width, media.width);
    EXPECT_EQ(frame.height, media.height);
    ASSERT_EQ(frame.rgba.size(), size_t(media.width * media.height * 4));
    EXPECT_EQ(layer->currentImage()->size(), (ui::Size{double(media.width), double(media.height)}));
    EXPECT_GT(item->decodedAudioSamples(), 44100 * 3);
}

TEST_F(PlayerTest, SoundAloneIsDecodedAndCountedToItsEnd) {
    load((media.dir / "tone.ts").string());
    ASSERT_TRUE(waitForStatus());
    ASSERT_EQ(item->status(), av::ItemStatusReadyToPlay) << item->error()->description;
    EXPECT_EQ(item->tracks(), (std::vector<std::string>{"audio"}));
    EXPECT_EQ(item->presentationSize(), (ui::Size{0, 0}));
    ASSERT_TRUE(waitUntilFullyRead());
    player = Player::create(item);
    auto layer = PlayerLayer::layerWithPlayer(player);
    int ends = 0;
    count(PlayerItem::kDidPlayToEndTimeNotification, ends);
    player->play();
    for (int step = 0; step < 10; ++step) RunLoop::main().advance(0.5);
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(player->currentTime().seconds(), 4.0, 0.1);
    EXPECT_TRUE(layer->currentFrame().empty());
    ASSERT_TRUE(testsupport::runMainUntil([&] { return item->decodedAudioSamples() >= 44100 * 4; }, 10));
    EXPECT_LT(item->decodedAudioSamples(), 44100 * 4 + 2048);
}

// The frame ffmpeg itself decodes at a time, as RGBA.
std::string ffmpegFrameAt(const std::filesystem::path& file, double seconds) {
    std::string rgba;
    testsupport::runCommand("ffmpeg -nostdin -loglevel error -ss " + std::to_string(seconds) + " -i " + file.string() +
                                " -frames:v 1 -f rawvideo -pix_fmt rgba -",
                            &rgba);
    return rgba;
}

TEST_F(PlayerTest, SeekLandsExactlyOnItsTargetAndTheNewestSeekWins) {
    const std::filesystem::path clip = media.dir / "clip.ts";
    load(clip.string());
    ASSERT_TRUE(waitForStatus());
    ASSERT_EQ(item->status(), av::ItemStatusReadyToPlay);
    player = Player::create(item);
    auto layer = PlayerLayer::layerWithPlayer(player);

    std::optional<bool> first, second;
    bool secondOnMainLoop = false;
    player->seekToTime(MediaTime::fromSeconds(1.0), MediaTime::zero(), MediaTime::zero(),
                       [&](bool finished) { first = finished; });
    player->seekToTime(MediaTime::fromSeconds(2.0), MediaTime::zero(), MediaTime::zero(), [&](bool finished) {
        second = finished;
        secondOnMainLoop = RunLoop::main().isLoopThread();
    });
    ASSERT_TRUE(testsupport::runMainUntil([&] { return second.has_value(); }, 20));
    EXPECT_EQ(first, false);
    EXPECT_EQ(second, true);
    EXPECT_TRUE(secondOnMainLoop);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 2.0);

    // Paused, the clock moves and the position does not.
    RunLoop::main().advance(1.0);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 2.0);
    const av::VideoFrame frame = layer->currentFrame();
    EXPECT_GE(frame.time, 2.0 - 1e-6);
    EXPECT_LT(frame.time, 2.07) << "the first picture at or after the target";
    const std::string expected = ffmpegFrameAt(clip, 2.0);
    ASSERT_EQ(expected.size(), frame.rgba.size());
    double difference = 0;
    for (size_t i = 0; i < expected.size(); ++i) difference += std::abs(int(uint8_t(expected[i])) - int(frame.rgba[i]));
    EXPECT_LT(difference / double(expected.size()), 4.0) << "not the picture ffmpeg shows at 2 s";

    ASSERT_TRUE(waitUntilFullyRead());
    player->play();
    RunLoop::main().advance(0.5);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 2.5);
}

// An item told to stop reading stands at its picture, refuses seeks, and
// later reads on from where it stood.
TEST_F(PlayerTest, AnItemStoppedFromReadingStandsAndLaterReadsOnFromThere) {
    load((media.dir / "clip.ts").string());
    ASSERT_TRUE(waitForStatus());
    ASSERT_TRUE(waitUntilFullyRead());
    player = Player::create(item);
    player->play();
    RunLoop::main().advance(1.0);
    ASSERT_DOUBLE_EQ(player->currentTime().seconds(), 1.0);
    auto layer = PlayerLayer::layerWithPlayer(player);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return layer->currentFrame().time > 0.95; }, 20));

    item->stopReading();
    EXPECT_FALSE(item->isReading());
    std::optional<bool> seeked;
    player->seekToTime(MediaTime::fromSeconds(3.0), [&](bool finished) { seeked = finished; });
    RunLoop::main().advance(1.0);
    EXPECT_EQ(seeked, false);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 1.0);
    EXPECT_NEAR(layer->currentFrame().time, 1.0, 0.05);

    item->resumeReading();
    EXPECT_TRUE(item->isReading());
    ASSERT_TRUE(waitUntilFullyRead());
    RunLoop::main().advance(0.5);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 1.5) << "it read on from where it stood";
}

// A stream that stops arriving part-way: what was read plays, then the item
// reports that it failed to reach its end, with the cause.
TEST_F(PlayerTest, StreamBrokenOffMidwayFailsToPlayToEnd) {
    struct Case {
        const char* name;
        avtest::MediaHttpServer::Fault fault;
        int code;
    };
    const Case cases[] = {
        {"connection closed early", avtest::MediaHttpServer::Fault::CutOff, MediaError::ReadFailed},
        {"server goes silent", avtest::MediaHttpServer::Fault::Silent, MediaError::TimedOut},
    };
    const size_t clipSize = std::filesystem::file_size(media.dir / "clip.ts");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        server->setFault("/clip.ts", test.fault, clipSize * 2 / 3);
        av::LoadOptions options;
        options.readTimeout = 1.0;
        load(server->url("/clip.ts"), options);
        ASSERT_TRUE(waitForStatus());
        ASSERT_EQ(item->status(), av::ItemStatusReadyToPlay) << item->error()->description;
        player = Player::create(item);
        int ends = 0, failures = 0;
        std::optional<MediaError> error;
        count(PlayerItem::kDidPlayToEndTimeNotification, ends);
        count(PlayerItem::kFailedToPlayToEndTimeNotification, failures, &error);
        player->play();
        const auto started = std::chrono::steady_clock::now();
        while (failures == 0 && elapsedSince(started) < 30) {
            RunLoop::main().advance(0.1);
            testsupport::runMainUntil([&] { return failures > 0; }, 0.02);
        }
        ASSERT_EQ(failures, 1) << "at " << player->currentTime().seconds() << " of "
                               << (item->loadedTimeRanges().empty() ? -1 : item->loadedTimeRanges()[0].end());
        EXPECT_EQ(ends, 0);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, test.code) << error->description;
        EXPECT_EQ(item->error()->code, test.code) << item->error()->description;
        EXPECT_EQ(player->rate(), 0);
        const double reached = player->currentTime().seconds();
        EXPECT_NEAR(reached, item->loadedTimeRanges().at(0).end(), 0.01);
        EXPECT_GT(reached, 1.0);
        EXPECT_LT(reached, 3.5);
        EXPECT_TRUE(item->playbackBufferEmpty());
        EXPECT_FALSE(item->playbackLikelyToKeepUp());
        // Later clock turns report nothing more.
        RunLoop::main().advance(1.0);
        EXPECT_EQ(failures, 1);
        for (auto token : notificationTokens) NotificationCenter::defaultCenter().removeObserver(token);
        notificationTokens.clear();
        player.reset();
    }
}

TEST_F(PlayerTest, InputThatCannotBeOpenedFailsTheItem) {
    struct Case {
        const char* name;
        std::string url;
        int code;  // 0: any failure code
    };
    server->setFault("/video.m3u8", avtest::MediaHttpServer::Fault::Silent, 0);
    const Case cases[] = {
        {"no such path", server->url("/missing.m3u8"), MediaError::CannotOpen},
        {"no such file", (media.dir / "missing.ts").string(), MediaError::CannotOpen},
        {"not media", (media.dir / "garbage.ts").string(), 0},
        {"nobody listening", "http://127.0.0.1:1/video.m3u8", MediaError::CannotOpen},
        {"server never answers", server->url("/video.m3u8"), MediaError::TimedOut},
    };
    av::LoadOptions options;
    options.openTimeout = 1.0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        load(test.url, options);
        ASSERT_TRUE(waitForStatus());
        EXPECT_EQ(item->status(), av::ItemStatusFailed);
        ASSERT_TRUE(item->error().has_value());
        EXPECT_FALSE(item->error()->description.empty());
        if (test.code != 0) {
            EXPECT_EQ(item->error()->code, test.code) << item->error()->description;
        }
    }
}

TEST_F(PlayerTest, LiveStreamHasNoEndAndLetsGoAtOnce) {
    load(server->url("/live.m3u8"));
    ASSERT_TRUE(waitForStatus());
    ASSERT_EQ(item->status(), av::ItemStatusReadyToPlay) << item->error()->description;
    EXPECT_TRUE(item->duration().isIndefinite());
    EXPECT_TRUE(std::isnan(item->duration().seconds()));
    player = Player::create(item);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return item->playbackLikelyToKeepUp(); }, 20));
    player->play();
    RunLoop::main().advance(0.5);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 0.5);
    // The reader is waiting for the playlist to grow, which it never does;
    // letting go must not wait with it. A reader left to itself would wait
    // far past this bound, which leaves room for a loaded machine.
    const auto started = std::chrono::steady_clock::now();
    player.reset();
    item.reset();
    EXPECT_LT(elapsedSince(started), 10.0);
}

TEST_F(PlayerTest, OpeningNeverHoldsUpTheMainLoop) {
    server->setFault("/video.m3u8", avtest::MediaHttpServer::Fault::Silent, 0);
    av::LoadOptions options;
    options.openTimeout = 60;
    const auto started = std::chrono::steady_clock::now();
    load(server->url("/video.m3u8"), options);
    bool fired = false;
    RunLoop::main().after(1.0, [&] { fired = true; });
    RunLoop::main().advance(1.0);
    EXPECT_TRUE(fired);
    EXPECT_EQ(item->status(), av::ItemStatusUnknown);
    item.reset();
    // Far under the open time-out it must not wait for, with room for a
    // loaded machine.
    EXPECT_LT(elapsedSince(started), options.openTimeout / 6);
}

// Callers make items on their own threads while the main loop turns: what
// the reader posts from the start finds the item whole (the thread
// sanitizer reads this one).
TEST_F(PlayerTest, AnItemMadeOffTheMainLoopReportsThere) {
    std::atomic<bool> made = false;
    std::thread maker([&] {
        item = PlayerItem::playerItemWithURL((media.dir / "clip.ts").string());
        made = true;
    });
    const bool returned = testsupport::runMainUntil([&] { return made.load(); }, 30);
    maker.join();
    ASSERT_TRUE(returned);
    ASSERT_TRUE(waitForStatus());
    ASSERT_EQ(item->status(), av::ItemStatusReadyToPlay) << item->error()->description;
    EXPECT_TRUE(waitUntilFullyRead());
}

}  // namespace
