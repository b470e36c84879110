// The stream providers' scheduling URLs and the tracker's query text the
// player hands them.
#include "QMMediaPlayerKit/Classes/Core/QMAbstractMediaStreamProvider.h"
#include "QMMediaPlayerKit/Classes/Core/QMDefaultStreamProviderImplementation.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerBigDataConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKAnalyticsReporter.h"
#include "QMMediaPlayerKit/Classes/Core/QMZentoRVNStreamProviderImplementation.h"
#include "platform/av/PlayerItem.h"
#include "tests/player/MediaPlayerTestSupport.h"
#include "tests/tracker/MsgTestSupport.h"
#include "veltra_tracker_ios/src/TrackerSettings.h"

namespace {

TEST(StreamProviderTest, SchedulingUrlCarriesTheShiftThenTheParameter) {
    struct Case {
        int32_t timeshift;
        std::optional<std::string> parameter;
        std::string url;
    };
    const std::string base = "http://127.0.0.1:1/gslb/vod/demo?a=1";
    const Case cases[] = {{0, std::nullopt, base},
                          {-5, std::nullopt, base},
                          {1, std::nullopt, base + "&timeshift=-1"},
                          {120, "&app_name=x", base + "&timeshift=-120&app_name=x"},
                          {0, "&vid=v1", base + "&vid=v1"}};
    for (const Case& c : cases) {
        auto item = playertest::vodItem(base);
        EXPECT_EQ(QMAbstractMediaStreamProvider::schedulingURL(*item, c.timeshift, c.parameter), c.url);
    }
}

TEST(StreamProviderTest, DirectProviderPlaysTheSchedulingUrlItselfAndNothingWithoutOne) {
    auto provider = QMDefaultStreamProviderImplementation::provider();
    auto item = playertest::vodItem("http://127.0.0.1:1/gslb/vod/demo?a=1");
    int calls = 0;
    std::string played;
    provider->loadPlayableItemWithMetadata(item, 120, "&p=1", [&](const auto& error, const auto& playable) {
        ++calls;
        EXPECT_FALSE(error);
        ASSERT_TRUE(playable);
        played = playable->url();
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(played, "http://127.0.0.1:1/gslb/vod/demo?a=1&timeshift=-120&p=1");

    item->setPreferredSchedulingStreamURL(std::nullopt);
    auto engine = QMZentoRVNStreamProviderImplementation::provider();
    for (QMMediaStreamProvider* each : std::initializer_list<QMMediaStreamProvider*>{provider.get(), engine.get()})
        each->loadPlayableItemWithMetadata(item, 0, std::nullopt, [&](const auto&, const auto&) { ++calls; });
    EXPECT_EQ(calls, 1) << "no scheduling URL, no answer";
}

TEST(StreamProviderTest, TheAbstractProviderMustBeSubclassed) {
    try {
        QMAbstractMediaStreamProvider::provider();
        FAIL() << "no exception";
    } catch (const QMSubclassingRequiredError& error) {
        EXPECT_STREQ(error.what(), "com.korvanta.qmmediaplayer.subclassing.method.hook.required");
        EXPECT_STREQ(error.reason(), "");
    }
    QMAbstractMediaStreamProvider base;
    EXPECT_THROW(base.loadPlayableItemWithMetadata(playertest::vodItem("http://127.0.0.1:1/x?a=1"), 0, std::nullopt,
                                                   [](const auto&, const auto&) {}),
                 QMSubclassingRequiredError);
}

class TrackerQueryTextTest : public msgtest::MsgFixture {
protected:
    void TearDown() override {
        // The tracker asks for its configuration on a thread of its own as
        // it starts; the process must not end in the middle of that.
        EXPECT_TRUE(msgtest::waitFor([&] { return !config.queries().empty(); }));
        QMMediaPlayerSDKAnalyticsReporter::sharedReporter().resetForTesting();
        MsgFixture::TearDown();
    }
    void SetUp() override {
        MsgFixture::SetUp();
        auto settings = veltra::TrackerSettings::current();
        settings.configBaseUrl = "http://127.0.0.1:" + std::to_string(config.port());
        veltra::TrackerSettings::set(settings);
    }
    msgtest::ConfigServer config;
};

TEST_F(TrackerQueryTextTest, NamesTheAppTheResourceAndThePlay) {
    auto& reporter = QMMediaPlayerSDKAnalyticsReporter::sharedReporter();
    reporter.resetForTesting();
    auto player = QMMediaPlayer::create(std::make_shared<playertest::StubProvider>());
    QMMediaPlayerItem vod("v1", QMMediaStreamTypeVOD, "mp4_800");
    EXPECT_FALSE(player->fetchBasicUrlWithMetadata(vod)) << "nothing without a tracker configuration";

    auto configuration = std::make_shared<QMMediaPlayerBigDataConfiguration>();
    configuration->appName = "KorvantaHD";
    configuration->version = "3.2.1";
    reporter.registerWithBigDataConfiguration(configuration);
    reporter.registerWithBigDataConfiguration(nullptr);
    EXPECT_EQ(reporter.shareAppConfiguration(), configuration) << "null is ignored";
    EXPECT_EQ(player->fetchBasicUrlWithMetadata(vod), "&app_name=KorvantaHD&app_ver=3.2.1&vid=v1");

    QMMediaPlayerItem live("l2", QMMediaStreamTypeLive, "m3u8_1000");
    QMMediaPlayerItem station("s3", QMMediaStreamTypeStation, "m3u8_1000");
    station.setAssignedStreamName("cctv5");
    reporter.creatVideoPlay();
    const auto playId = reporter.getPlayId();
    ASSERT_TRUE(playId);
    EXPECT_EQ(player->fetchBasicUrlWithMetadata(live), "&app_name=KorvantaHD&app_ver=3.2.1&liveid=l2&uuid=" + *playId);
    EXPECT_EQ(player->fetchBasicUrlWithMetadata(station),
              "&app_name=KorvantaHD&app_ver=3.2.1&station=cctv5&uuid=" + *playId);
}

}  // namespace
