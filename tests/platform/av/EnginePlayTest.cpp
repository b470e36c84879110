// The road of a play: the engine's wrapper hands out its local playlist URL
// for a stream of the demo service, and the player plays that URL.
#include <gtest/gtest.h>

#include <regex>

#include "engine/platform/RvnService.h"
#include "platform/av/Player.h"
#include "platform/av/PlayerItem.h"
#include "platform/av/PlayerLayer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using foundation::RunLoop;

class EnginePlayTest : public testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        RunLoop::main().resetForTesting();
    }
    void TearDown() override {
        if (service) {
            EXPECT_TRUE(service->stopPlay(source));
        }
        service.reset();
        RunLoop::main().resetForTesting();
        foundation::Clock::useReal();
    }
    // Starts the demo service and an engine, asks the engine for the demo
    // recording and opens its local URL; the item once it is ready.
    std::shared_ptr<av::PlayerItem> openRecording() {
        if (!demo.started()) return nullptr;
        service = std::make_unique<RvnService>("log_type=0&port=0&app_id=4000&data_dir=" + (dir / "rvn").string());
        if (!service->ready()) return nullptr;
        source = demo.baseUrl() + "/cdn/gslb/vod/demo";
        const std::string reply = service->playUrlSync(source);
        std::smatch found;
        if (!std::regex_search(reply, found, std::regex("\"playUrl\"\\s*:\\s*\"([^\"]+)\""))) {
            ADD_FAILURE() << reply;
            return nullptr;
        }
        playUrl = found[1];
        // The engine fetches each slice from the CDN before it answers; a busy
        // machine may keep a read waiting well past the usual time-out.
        av::LoadOptions options;
        options.openTimeout = options.readTimeout = 60;
        auto item = av::PlayerItem::playerItemWithURL(playUrl, options);
        if (!testsupport::runMainUntil([&] { return item->status() != av::ItemStatusUnknown; }, 90)) return nullptr;
        if (item->status() != av::ItemStatusReadyToPlay) ADD_FAILURE() << item->error()->description;
        return item->status() == av::ItemStatusReadyToPlay ? item : nullptr;
    }

    testsupport::TempDir dir;
    appstest::DemoServiceProcess demo;
    std::unique_ptr<RvnService> service;
    std::string source;
    std::string playUrl;
};

// One value ffprobe reads from a URL, "stream=width" or "format=duration",
// with extra options such as "-count_frames".
double probe(const std::string& url, const std::string& entry, const std::string& extra = "") {
    std::string output;
    testsupport::runCommand("ffprobe -v error " + extra + " -select_streams v:0 -show_entries " + entry +
                                " -of csv=p=0 '" + url + "' | grep . | head -1",
                            &output);
    return output.empty() ? -1 : std::stod(output);
}

TEST_F(EnginePlayTest, RecordedVideoPlaysFromTheEnginesLocalUrl) {
    auto item = openRecording();
    ASSERT_TRUE(item);
    const std::string origin = demo.baseUrl() + "/cdn/n1/vod/demo/video.m3u8";
    const int width = int(probe(origin, "stream=width"));
    const int height = int(probe(origin, "stream=height"));
    EXPECT_NEAR(item->duration().seconds(), probe(origin, "format=duration"), 0.1);

    auto player = av::Player::create(item);
    auto layer = av::PlayerLayer::layerWithPlayer(player);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return item->playbackLikelyToKeepUp() || item->error(); }, 90));
    ASSERT_FALSE(item->error().has_value()) << item->error()->description;
    player->play();
    RunLoop::main().advance(0.5);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 0.5);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return layer->currentFrame().time > 0.4; }, 60));
    EXPECT_EQ(layer->currentFrame().width, width);
    EXPECT_EQ(layer->currentFrame().height, height);
    EXPECT_EQ(item->presentationSize(), (ui::Size{double(width), double(height)}));
}

// Played to its end through the engine, the demo recording decodes exactly
// the frames ffprobe counts on the same URL: none dropped, none twice.
TEST_F(EnginePlayTest, EveryFrameOfTheRecordingIsDecodedOnce) {
    auto item = openRecording();
    ASSERT_TRUE(item);
    // The asset knows the container's duration as the demuxer reads it.
    EXPECT_NEAR(item->asset()->duration().seconds(), probe(playUrl, "format=duration"), 0.05);
    EXPECT_EQ(item->asset()->url(), playUrl);

    auto player = av::Player::create(item);
    bool ended = false;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        av::PlayerItem::kDidPlayToEndTimeNotification, item.get(),
        [&](const foundation::Notification&) { ended = true; });
    player->play();
    // The clock stands while the reader is behind, so steps of the clock
    // never skip media; each step waits for the reader a little.
    for (int step = 0; step < 400 && !ended && !item->error(); ++step) {
        RunLoop::main().advance(0.25);
        testsupport::runMainUntil([&] { return item->playbackLikelyToKeepUp() || item->playbackBufferFull(); }, 5);
    }
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(ended);
    ASSERT_FALSE(item->error().has_value()) << item->error()->description;

    const int64_t counted = int64_t(probe(playUrl, "stream=nb_read_frames", "-count_frames"));
    ASSERT_GT(counted, 0);
    EXPECT_TRUE(testsupport::runMainUntil([&] { return item->decodedVideoFrames() >= counted; }, 30));
    RunLoop::main().advance(1.0);
    EXPECT_EQ(item->decodedVideoFrames(), counted);
}

}  // namespace
