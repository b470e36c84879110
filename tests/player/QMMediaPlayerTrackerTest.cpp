// The tracker reports of a play as the loopback collector receives them,
// decoded by protoc with the tracker's schemas.
#include <regex>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerBigDataConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKAnalyticsReporter.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKEventDetails.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "tests/player/MediaPlayerTestSupport.h"
#include "tests/tracker/MsgTestSupport.h"

namespace {

using foundation::RunLoop;
using Reporter = QMMediaPlayerSDKAnalyticsReporter;

// One step of a play report: its name and the properties the test reads.
struct Step {
    std::string name;
    std::string prg;
    std::string interval;
    bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Step& step) {
    return out << step.name << "(" << step.prg << "," << step.interval << ")";
}

class TrackerReportTest : public msgtest::MsgFixture {
protected:
    void SetUp() override {
        MsgFixture::SetUp();
        ASSERT_TRUE(playertest::PlayerClips::shared().made);
        useCollector(collector);
        net::Reachability::setSimulatedStatus(net::NetworkStatus::ReachableViaWiFi);
        foundation::Clock::useVirtual();
        RunLoop::main().resetForTesting();
        auto configuration = std::make_shared<QMMediaPlayerBigDataConfiguration>();
        configuration->appName = "KorvantaHD";
        configuration->version = "3.2.1";
        Reporter::sharedReporter().registerWithBigDataConfiguration(configuration);
    }
    void TearDown() override {
        if (player) player->invalidate();
        player.reset();
        foundation::DispatchQueue::drainForTesting();
        Reporter::sharedReporter().resetForTesting();
        RunLoop::main().resetForTesting();
        foundation::Clock::useReal();
        net::Reachability::setSimulatedStatus(std::nullopt);
        MsgFixture::TearDown();
    }
    void startPlay() {
        auto provider = std::make_shared<playertest::StubProvider>();
        provider->file = playertest::PlayerClips::shared().longClip.string();
        player = QMMediaPlayer::create(provider);
        player->setDelegate(delegate);
        player->prepareToStream(playertest::vodItem("http://127.0.0.1:1/gslb?a=1", "v42"), 0, "u1");
        const double patience = playertest::PlayerObjectTest::kPatience;
        ASSERT_TRUE(testsupport::runMainUntil([&] { return player->isReportedBeginToPlay(); }, patience));
        // The heartbeats play minutes of the clip on the clock: all of it is read first.
        ASSERT_TRUE(
            testsupport::runMainUntil([&] { return player->currentPlayerItem()->playbackBufferFull(); }, patience));
        player->play();
    }
    // The decoded play reports that reached the collector, waiting for count of them.
    std::vector<std::string> playReports(size_t count, msgtest::milliseconds timeout = msgtest::milliseconds(5000)) {
        std::vector<std::string> reports;
        msgtest::waitFor(
            [&] {
                reports.clear();
                for (const std::string& frame : collector.frames())
                    if (frame.size() > 7 && frame[0] == 6)
                        reports.push_back(msgtest::decodeWithProtoc("msg.PlayRequest", frame.substr(7)));
                return reports.size() >= count;
            },
            timeout);
        return reports;
    }
    // Every step of the reports, in order.
    static std::vector<Step> steps(const std::vector<std::string>& reports) {
        std::vector<Step> result;
        const std::regex action(
            "actions \\{\n  current_time: [0-9]+\n  action_name: \"([^\"]+)\"((\n  [^\n]*|\n    [^\n]*)*)\n\\}");
        const std::regex prg("key: \"prg\"\n    value: \"([^\"]*)\"");
        const std::regex interval("key: \"interval\"\n    value: \"([^\"]*)\"");
        for (const std::string& report : reports) {
            for (auto it = std::sregex_iterator(report.begin(), report.end(), action); it != std::sregex_iterator();
                 ++it) {
                const std::string body = (*it)[2];
                std::smatch found;
                Step step{(*it)[1], "", ""};
                if (std::regex_search(body, found, prg)) step.prg = found[1];
                if (std::regex_search(body, found, interval)) step.interval = found[1];
                result.push_back(step);
            }
        }
        return result;
    }

    msgtest::Collector collector;
    std::shared_ptr<playertest::RecordingDelegate> delegate = std::make_shared<playertest::RecordingDelegate>();
    std::shared_ptr<QMMediaPlayer> player;
};

TEST_F(TrackerReportTest, PlayIsReportedWithHeartbeatsAfter15And60And180Seconds) {
    startPlay();
    RunLoop::main().advance(15);
    RunLoop::main().advance(60);
    RunLoop::main().advance(180);
    // Ready, then likely to keep up (the end of the first buffering), then the heartbeats.
    const auto reports = playReports(6);
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(steps(reports), (std::vector<Step>{{"launch", "", ""},
                                                 {"start_init", "", ""},
                                                 {"end_Init", "", ""},
                                                 {"start_play", "", ""},
                                                 {"endBuffer", "", ""},
                                                 {"heartbeat", "15", "15"},
                                                 {"heartbeat", "75", "60"},
                                                 {"heartbeat", "255", "180"}}));
    EXPECT_NE(reports[0].find("app_id: \"KorvantaHD\""), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("vid: \"v42\""), std::string::npos) << reports[0];
}

TEST_F(TrackerReportTest, PauseSendsTheSecondsSinceTheLastHeartbeat) {
    startPlay();
    RunLoop::main().advance(10);
    player->pause();
    player->pause();  // nothing played since: nothing more to send
    // Begin (init, ready, end of buffering), then the pause; a second
    // report would follow within about the time the first took.
    ASSERT_EQ(playReports(4).size(), 4u);
    const auto reports = playReports(5, msgtest::milliseconds(1000));
    EXPECT_EQ(reports.size(), 4u);
    const auto all = steps(reports);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), (Step{"heartbeat", "10", "10"}));
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Step& s) { return s.name == "heartbeat"; }), 1);
}

TEST(TrackerDetailsTest, NoConnectionReadsAsNoneAndLeavesTheNetworkModelAlone) {
    net::Reachability::setSimulatedStatus(net::NetworkStatus::NotReachable);
    EXPECT_EQ(Reporter::getCurrentNetStatus(), "none");
    net::Reachability::setSimulatedStatus(net::NetworkStatus::ReachableViaWWAN);
    EXPECT_EQ(Reporter::getCurrentNetStatus(), "3g");
    net::Reachability::setSimulatedStatus(std::nullopt);
}

}  // namespace
