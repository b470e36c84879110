// The road of a play: the engine's wrapper hands out its local playlist URL
// for a stream of the demo service, and the player plays that URL.
#include <gtest/gtest.h>

#include <regex>

#include "engine/platform/RvnService.h"
#include "platform/av/Player.h"
#include "platform/av/PlayerItem.h"
#include "platform/av/PlayerLayer.h"
#include "platform/foundation/Clock.h"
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
        RunLoop::main().resetForTesting();
        foundation::Clock::useReal();
    }
    testsupport::TempDir dir;
};

// One value ffprobe reads from a URL, "stream=width" or "format=duration".
double probe(const std::string& url, const std::string& entry) {
    std::string output;
    testsupport::runCommand("ffprobe -v error -select_streams v:0 -show_entries " + entry + " -of csv=p=0 '" + url +
                                "' | grep . | head -1",
                            &output);
    return output.empty() ? -1 : std::stod(output);
}

TEST_F(EnginePlayTest, RecordedVideoPlaysFromTheEnginesLocalUrl) {
    appstest::DemoServiceProcess demo;
    ASSERT_TRUE(demo.started());
    RvnService service("log_type=0&port=0&app_id=4000&data_dir=" + (dir / "rvn").string());
    ASSERT_TRUE(service.ready());
    const std::string source = demo.baseUrl() + "/cdn/gslb/vod/demo";
    const std::string reply = service.playUrlSync(source);
    std::smatch playUrl;
    ASSERT_TRUE(std::regex_search(reply, playUrl, std::regex("\"playUrl\"\\s*:\\s*\"([^\"]+)\""))) << reply;

    // The engine fetches each slice from the CDN before it answers; a busy
    // machine may keep a read waiting well past the usual time-out.
    av::LoadOptions options;
    options.openTimeout = options.readTimeout = 60;
    auto item = av::PlayerItem::playerItemWithURL(playUrl[1], options);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return item->status() != av::ItemStatusUnknown; }, 90));
    ASSERT_EQ(item->status(), av::ItemStatusReadyToPlay) << item->error()->description;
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

    player.reset();
    item.reset();
    EXPECT_TRUE(service.stopPlay(source));
}

}  // namespace
