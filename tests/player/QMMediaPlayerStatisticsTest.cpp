// The play statistics: the query each request carries, and which requests
// reach the user-actions interface of the demo service during a play.
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ServiceHosts.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/player/MediaPlayerTestSupport.h"

namespace {

using foundation::RunLoop;

TEST(PlayStatisticsURLTest, QueryFollowsTheApplicationAndTheItem) {
    const std::string host = net::ServiceHosts::shared().get(net::ServiceHost::User) + "/user/v1/actions/play?";
    struct Case {
        std::string bundle;
        QMMediaStreamType type;
        std::string id;
        std::string uid;
        int statisticsType;
        std::optional<std::string> query;
    };
    const Case cases[] = {
        {"com.korvanta.ludovexhd", QMMediaStreamTypeVOD, "v1", "u1", 1,
         "caller=1014&id=v1&isLive=false&type=1&uid=u1&_method=POST&actionCode=vplay_ipad"},
        {"com.korvanta.ludovex", QMMediaStreamTypeLive, "l2", "u1", 5,
         "caller=1003&id=l2&isLive=true&type=5&uid=u1&_method=POST&actionCode=vplay_mobile_ios"},
        {"com.korvanta.ludovexhd", QMMediaStreamTypeStation, "s3", "u1", 2,
         "caller=1014&id=s3&isLive=true&type=2&uid=u1&_method=POST&actionCode=vplay_ipad"},
        // Values from outside cannot add or replace parameters.
        {"com.korvanta.ludovexhd", QMMediaStreamTypeVOD, "v1&type=9", "u 1&uid=root", 4,
         "caller=1014&id=v1%26type%3D9&isLive=false&type=4&uid=u%201%26uid%3Droot&_method=POST&actionCode=vplay_ipad"},
        {"com.korvanta.ipad", QMMediaStreamTypeVOD, "v1", "u1", 1,
         "caller=1014&id=v1&isLive=false&type=1&uid=u1&_method=POST&actionCode=vplay_ipad"},
        {"com.example.other", QMMediaStreamTypeVOD, "v1", "u1", 1, std::nullopt},
        {"com.korvanta.ludovexhd", QMMediaStreamTypeVOD, "v1", "", 1, std::nullopt},
        {"com.korvanta.ludovexhd", QMMediaStreamTypeVOD, "", "u1", 1, std::nullopt},
        {"com.korvanta.ludovexhd", 0, "v1", "u1", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle + " " + c.id + " " + c.uid);
        QMMediaPlayerItem item(c.id, c.type, "mp4_800");
        const auto url = QMMediaPlayer::statisticsURL(c.bundle, c.statisticsType, item, c.uid);
        ASSERT_EQ(url.has_value(), c.query.has_value());
        if (url) {
            EXPECT_EQ(*url, host + *c.query);
        }
    }
}

// A play of the tablet application (our own bundle) against the demo
// service's user host.
class PlayStatisticsTest : public playertest::PlayerObjectTest {
protected:
    void SetUp() override {
        PlayerObjectTest::SetUp();
        ASSERT_TRUE(demo.started());
        net::ServiceHosts::shared().set(net::ServiceHost::User, demo.baseUrl());
    }
    void TearDown() override {
        net::ServiceHosts::shared().reload();
        PlayerObjectTest::TearDown();
    }
    std::shared_ptr<QMMediaPlayer> makePlayer() {
        auto provider = std::make_shared<playertest::StubProvider>();
        provider->file = playertest::PlayerClips::shared().longClip.string();
        auto player = QMMediaPlayer::create(provider);
        player->setDelegate(delegate);
        return player;
    }
    // The statistics request at this place among those the demo service
    // logged; a test running beside this one may reach the same port.
    std::string statistic(size_t index, double timeout = 5.0) {
        std::string found;
        testsupport::runMainUntil(
            [&] {
                std::istringstream lines(testsupport::readFile(demo.requestLog()));
                size_t seen = 0;
                for (std::string line; std::getline(lines, line);) {
                    const auto parsed = nlohmann::json::parse(line, nullptr, false);
                    if (parsed.is_discarded() || parsed.value("path", "") != kPath) continue;
                    if (seen++ == index) {
                        found = kPath + "?" + parsed.value("query", "");
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }
    std::string expected(int type) const {
        return kPath + "?caller=1014&id=v1&isLive=false&type=" + std::to_string(type) +
               "&uid=u1&_method=POST&actionCode=vplay_ipad";
    }

    inline static const std::string kPath = "/user/v1/actions/play";
    appstest::DemoServiceProcess demo;
    std::shared_ptr<playertest::RecordingDelegate> delegate = std::make_shared<playertest::RecordingDelegate>();
};

TEST_F(PlayStatisticsTest, BeginPausePlayPeriodAndEndReachTheService) {
    auto player = makePlayer();
    ASSERT_TRUE(loadAndWait(*player, playertest::vodItem("http://127.0.0.1:1/gslb?a=1")));
    EXPECT_EQ(statistic(0), expected(1));
    EXPECT_TRUE(player->hasStatisticHeartbeatTimer());
    player->play();
    EXPECT_EQ(statistic(1), expected(3));
    player->pause();
    EXPECT_EQ(statistic(2), expected(2));

    // Five minutes paused: nobody is watching, nothing is counted.
    RunLoop::main().advance(QMMediaPlayer::kStatisticInterval);
    player->play();
    EXPECT_EQ(statistic(3), expected(3));
    RunLoop::main().advance(QMMediaPlayer::kStatisticInterval);
    EXPECT_EQ(statistic(4), expected(5));

    player->invalidate();
    EXPECT_EQ(statistic(5), expected(6));
    EXPECT_FALSE(player->hasStatisticHeartbeatTimer());
    EXPECT_EQ(statistic(6, 0.5), "") << "nothing more";
}

TEST_F(PlayStatisticsTest, APlayWithoutAUserSendsNothing) {
    auto player = makePlayer();
    player->prepareToStream(playertest::vodItem("http://127.0.0.1:1/gslb?a=1"), 0, "");
    ASSERT_TRUE(testsupport::runMainUntil(
        [&] {
            auto item = player->currentPlayerItem();
            return item && item->status() == av::ItemStatusReadyToPlay;
        },
        30));
    EXPECT_FALSE(player->hasStatisticHeartbeatTimer());
    player->play();
    player->pause();
    player->invalidate();
    EXPECT_EQ(statistic(0, 1), "");
}

}  // namespace
