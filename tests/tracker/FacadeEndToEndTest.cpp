#include <gtest/gtest.h>

#include <regex>

#include "platform/net/Reachability.h"
#include "tests/tracker/MsgTestSupport.h"
#include "veltra_tracker_ios/src/TrackerSettings.h"
#include "veltra_tracker_ios/src/VLT_App.h"
#include "veltra_tracker_ios/src/VLT_VideoPlay.h"
#include "veltra_tracker_ios/src/Veltra.h"

namespace {

class FacadeEndToEnd : public msgtest::MsgFixture {
protected:
    void TearDown() override {
        net::Reachability::setSimulatedStatus(std::nullopt);
        MsgFixture::TearDown();
    }
};

}  // namespace

// The process's tracker on Wi-Fi, on a device booted since the last run:
// the environment report reaches the collector first, then the play report.
TEST_F(FacadeEndToEnd, SharedTrackerSendsEnvironmentThenPlay) {
    msgtest::Collector collector;
    useCollector(collector);
    msgtest::ConfigServer config;
    config.setReply(R"({"res":{"value":{"sync":{"interval":5},"ext":2}}})");
    auto settings = veltra::TrackerSettings::current();
    settings.configBaseUrl = "http://127.0.0.1:" + std::to_string(config.port());
    veltra::TrackerSettings::set(settings);
    net::Reachability::setSimulatedStatus(net::NetworkStatus::ReachableViaWiFi);

    Veltra& tracker = Veltra::sharedVeltra();
    auto app = tracker.getAppwithAEnum(28);
    app->getVersion().setVersion(3, 2, 1);
    auto play = app->createVideoPlay();
    play->launch();
    play->startPlay(1);
    tracker.reportVplay(*play);

    ASSERT_TRUE(collector.waitForFrames(2));
    std::vector<std::string> frames = collector.frames();
    ASSERT_GE(frames[0].size(), 7u);
    ASSERT_GE(frames[1].size(), 7u);
    EXPECT_EQ(frames[0].substr(0, 3), std::string("\x03\x02\x02", 3)) << "environment first, ext 2";
    EXPECT_EQ(frames[1].substr(0, 3), std::string("\x06\x02\x02", 3));

    std::string env = msgtest::decodeWithProtoc("msg.EnvironmentRequest", frames[0].substr(7));
    std::smatch startId;
    ASSERT_TRUE(std::regex_search(env, startId, std::regex("start_id: \"([0-9A-F]{32})_[0-9]{13}\""))) << env;
    EXPECT_NE(env.find("network_type: \"WIFI\""), std::string::npos) << env;
    EXPECT_NE(env.find("os_type: \"iOS\""), std::string::npos) << env;

    std::string report = msgtest::decodeWithProtoc("msg.PlayRequest", frames[1].substr(7));
    EXPECT_NE(report.find("play_id: \"" + play->getId() + "\""), std::string::npos) << report;
    EXPECT_NE(report.find("app_id: \"KorvantaHD\""), std::string::npos) << report;
    EXPECT_NE(report.find(startId[0].str()), std::string::npos) << "the same start id";
    // The report's own properties stand at the start of a line; the last is
    // the sending time.
    std::string lastProp;
    std::regex topProp("(^|\n)props \\{\n  key: \"([^\"]*)\"");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), topProp); it != std::sregex_iterator(); ++it)
        lastProp = (*it)[2];
    EXPECT_EQ(lastProp, "send_time") << report;

    // The configuration query asked with the device id of the start id.
    ASSERT_TRUE(msgtest::waitFor([&] { return !config.queries().empty(); }));
    EXPECT_NE(config.queries().front().find("imei=" + startId[1].str()), std::string::npos) << config.queries().front();
}
