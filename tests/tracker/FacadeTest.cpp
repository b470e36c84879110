#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "AppRequest.pb.h"
#include "EnvironmentRequest.pb.h"
#include "EventRequest.pb.h"
#include "MusicPlayRequest.pb.h"
#include "PlayRequest.pb.h"
#include "WidgetRequest.pb.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "tests/support/TestSupport.h"
#include "tests/tracker/MsgTestSupport.h"
#include "veltra_tracker_ios/src/Config.h"
#include "veltra_tracker_ios/src/MsgProc.h"
#include "veltra_tracker_ios/src/TrackerSettings.h"
#include "veltra_tracker_ios/src/VLT_App.h"
#include "veltra_tracker_ios/src/VLT_Event.h"
#include "veltra_tracker_ios/src/VLT_MusicPlay.h"
#include "veltra_tracker_ios/src/VLT_VideoPlay.h"
#include "veltra_tracker_ios/src/VLT_Widget.h"
#include "veltra_tracker_ios/src/Veltra.h"
#include "veltra_tracker_ios/src/records/ValueTables.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Values of a request's properties under key, in order.
template <class Request>
std::vector<std::string> propValues(const Request& request, const std::string& key) {
    std::vector<std::string> values;
    for (const auto& prop : request.props())
        if (prop.key() == key) values.push_back(prop.value());
    return values;
}

// A tracker without a network: every report lands in the offline cache of
// the fixture's temporary folder, where the test reads it back.
class FacadeFixture : public msgtest::MsgFixture {
protected:
    std::unique_ptr<Veltra> startTracker(int64_t bootMs = 1765700000000) {
        veltra::EnvironmentSources device{[bootMs] { return std::optional(bootMs); }, &keychain, &defaults};
        return std::make_unique<Veltra>(queue, device, nullptr);
    }

    // The cached reports of one folder, oldest first.
    template <class Request>
    std::vector<Request> cached(const std::string& folder, int priority, int ext) {
        EXPECT_TRUE(queue.waitIdleForTesting(5000ms));
        fs::path dir = cacheRoot() / "Unsent" / folder / std::to_string(priority) / std::to_string(ext);
        std::vector<fs::path> files;
        if (fs::is_directory(dir))
            for (const auto& entry : fs::directory_iterator(dir))
                if (entry.path().filename().string()[0] != '.') files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<Request> requests;
        for (const fs::path& file : files) {
            Request& request = requests.emplace_back();
            EXPECT_TRUE(request.ParseFromString(testsupport::readFile(file))) << file;
        }
        return requests;
    }

    testsupport::TempDir device;
    security::Keychain keychain{device / "keychain.plist"};
    foundation::UserDefaults defaults{"tracker", device.path()};
    veltra::MsgProc queue{[] { return int32_t(-1); }};
};

}  // namespace

TEST_F(FacadeFixture, EnvironmentReportOncePerBoot) {
    startTracker();
    auto reports = cached<msg::EnvironmentRequest>("EnvironmentRequest", 0, 2);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(std::regex_match(reports[0].start_id(), std::regex("[0-9A-F]{32}_1765700000000")));
    EXPECT_EQ(reports[0].start_time(), 1765700000000u);
    EXPECT_EQ(reports[0].network_type(), "MOBILE");  // no network observation

    startTracker(1765700002000);  // the same boot, seen a little later
    EXPECT_EQ(cached<msg::EnvironmentRequest>("EnvironmentRequest", 0, 2).size(), 1u);
    startTracker(1765800000000);
    EXPECT_EQ(cached<msg::EnvironmentRequest>("EnvironmentRequest", 0, 2).size(), 2u);
}

TEST_F(FacadeFixture, RunsByNameAreKeptAndRunsByCodeAreNot) {
    auto tracker = startTracker();
    EXPECT_EQ(tracker->getAppwithStr("MyPlayer"), tracker->getAppwithStr("MyPlayer"));
    EXPECT_NE(tracker->getAppwithAEnum(28), tracker->getAppwithAEnum(28));
    EXPECT_EQ(tracker->getAppwithAEnum(28)->getId(), "KorvantaHD");
    EXPECT_NE(tracker->getAppwithLEnum(3), tracker->getAppwithLEnum(3));

    // A run asked for by the table's name first is the one the code finds.
    auto byName = tracker->getAppwithStr(veltra::ValueTables::AppName(19));
    EXPECT_EQ(tracker->getAppwithAEnum(19), byName);
    auto byUiName = tracker->getAppwithStr(veltra::ValueTables::UIName(3));
    EXPECT_EQ(tracker->getAppwithLEnum(3), byUiName);
}

// Each report carries only what is new; heartbeats count over the play.
TEST_F(FacadeFixture, VideoPlayReportsCarryOnlyWhatIsNew) {
    auto tracker = startTracker();
    auto app = tracker->getAppwithStr("MyPlayer");
    app->getVersion().setVersion(2, 1, 0);
    auto play = app->createVideoPlay();
    play->setCaller("kit");
    play->setVideoLength(0);
    for (int i = 1; i <= 3; ++i) play->sendHeartbeat(i * 15, 15);
    tracker->reportVplay(*play);
    tracker->reportVplay(*play);  // nothing new: no report
    play->sendHeartbeat(60, 15);
    tracker->reportVplay(*play);

    auto reports = cached<msg::PlayRequest>("VideoPlayRequest", 1, 2);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].has_length());
    EXPECT_EQ(reports[0].length(), 0u);
    EXPECT_FALSE(reports[1].has_length());
    EXPECT_EQ(play->getVideoLength(), -1);
    ASSERT_EQ(reports[0].actions_size(), 3);
    ASSERT_EQ(reports[1].actions_size(), 1);
    EXPECT_EQ(reports[1].actions(0).action_name(), "heartbeat");
    std::vector<std::string> heartCount;
    for (const auto& prop : reports[1].actions(0).props())
        if (prop.key() == "heartCount") heartCount.push_back(prop.value());
    EXPECT_EQ(heartCount, std::vector<std::string>{"4"});
    for (const auto& report : reports) {
        EXPECT_EQ(report.play_id(), play->getId());
        EXPECT_EQ(report.current_time(), uint64_t(play->getCurTime()));
        EXPECT_EQ(propValues(report, "caller"), std::vector<std::string>{"kit"});
        EXPECT_EQ(propValues(report, "app_version"), std::vector<std::string>{"210"});
        EXPECT_EQ(propValues(report, "app_run_id"), std::vector<std::string>{app->getRunId()});
    }
}

TEST_F(FacadeFixture, ReportsTakeTheConfiguredExt) {
    auto tracker = startTracker();
    veltra::Config::applyReply(R"({"res":{"value":{"sync":{"interval":5},"ext":1}}})");
    ASSERT_EQ(veltra::Config::getExt(), 1);
    auto play = tracker->getAppwithStr("MyPlayer")->createVideoPlay();
    play->launch();
    msgtest::LogCapture log;
    tracker->reportVplay(*play);
    EXPECT_TRUE(msgtest::waitFor([&] { return log.count("[Veltra] reportVplay:ext:1,pri:1") == 1; }));
    EXPECT_EQ(cached<msg::PlayRequest>("VideoPlayRequest", 1, 1).size(), 1u);
    EXPECT_EQ(cached<msg::EnvironmentRequest>("EnvironmentRequest", 0, 2).size(), 1u) << "the environment keeps ext 2";
}

TEST_F(FacadeFixture, ApplicationReportsUserStepsAndNothingTwice) {
    auto tracker = startTracker();
    auto app = tracker->getAppwithStr("MyPlayer");
    app->login("u1");
    app->setAppStore(5);
    tracker->reportApp(*app);
    tracker->reportApp(*app);  // nothing new
    app->logout();
    app->addPropwithStr("theme", "dark");
    tracker->reportApp(*app);
    app->addStatswithStr("plays", "3");  // properties alone are news
    tracker->reportApp(*app);

    auto reports = cached<msg::AppRequest>("AppRequest", 1, 2);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].user_id(), "u1");
    EXPECT_EQ(reports[0].app_store(), "googleplay");
    ASSERT_EQ(reports[0].actions_size(), 1);
    EXPECT_EQ(reports[0].actions(0).action_name(), "login");
    EXPECT_EQ(reports[0].actions(0).action_des(), "u1");
    EXPECT_FALSE(reports[1].has_user_id()) << "logout clears the holder";
    EXPECT_FALSE(reports[1].has_app_store());
    EXPECT_EQ(reports[1].actions(0).action_des(), "u1");
    EXPECT_EQ(propValues(reports[1], "theme"), std::vector<std::string>{"dark"});
    EXPECT_EQ(reports[2].actions_size(), 0);
    EXPECT_EQ(propValues(reports[2], "stats_plays"), std::vector<std::string>{"3"});
    for (const auto& report : reports) {
        EXPECT_EQ(report.app_id(), "MyPlayer");
        EXPECT_EQ(report.current_time(), uint64_t(app->getCurTime()));
        EXPECT_EQ(propValues(report, "app_run_id"), std::vector<std::string>{app->getRunId()});
        EXPECT_TRUE(propValues(report, "app_version").empty()) << "no version set";
        EXPECT_FALSE(report.has_app_version());
        EXPECT_FALSE(report.start_id().empty());
    }
}

// Threads that share one run by name, each recording and reporting steps:
// every step is reported exactly once.
TEST_F(FacadeFixture, OneRunSharedByThreadsReportsEveryStepOnce) {
    auto tracker = startTracker();
    constexpr int threadCount = 4, stepsEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&tracker, t] {
            for (int i = 0; i < stepsEach; ++i) {
                auto app = tracker->getAppwithStr("Shared");
                app->exit(std::to_string(t) + ":" + std::to_string(i));
                tracker->reportApp(*app);
            }
        });
    for (std::thread& thread : threads) thread.join();

    std::set<std::string> reported;
    for (const auto& report : cached<msg::AppRequest>("AppRequest", 1, 2))
        for (const auto& step : report.actions())
            EXPECT_TRUE(reported.insert(step.action_des()).second) << "twice: " << step.action_des();
    EXPECT_EQ(reported.size(), size_t(threadCount * stepsEach));
}

// A music play sends its song once and a length only when above 0; events
// and widgets are sent on every report and stay as they were.
TEST_F(FacadeFixture, MusicEventAndWidgetReports) {
    auto tracker = startTracker();
    auto app = tracker->getAppwithStr("MyPlayer");
    auto first = app->createMusicPlay();
    auto music = app->createMusicPlay();
    music->setSongId("song-1");
    music->setMusicLength(200);
    music->setPreMusic(*first);
    music->startPlay();
    tracker->reportMplay(*music);
    music->pause(30);
    tracker->reportMplay(*music);
    tracker->reportMplay(*music);  // nothing new
    first->setMusicLength(0);
    tracker->reportMplay(*first);  // a length of 0 is no news

    auto plays = cached<msg::MusicPlayRequest>("MusicPlayRequest", 1, 2);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].song_id(), "song-1");
    EXPECT_EQ(plays[0].length(), 200u);
    EXPECT_EQ(plays[0].pre_play_id(), first->getId());
    EXPECT_FALSE(plays[1].has_song_id());
    EXPECT_FALSE(plays[1].has_length());
    EXPECT_EQ(plays[1].actions(0).action_name(), "pause");
    EXPECT_TRUE(music->getSongIdReported());
    EXPECT_EQ(music->getMusicLength(), -1);

    auto widget = app->createWidget("weather");
    widget->addPropwithStr("city", "Oslo");
    auto event = widget->createEventwithEnum(24);
    event->setResult(0);
    for (int i = 0; i < 2; ++i) {
        tracker->reportWgt(*widget);
        tracker->reportEvt(*event);
    }
    auto widgets = cached<msg::WidgetRequest>("WidgetRequest", 1, 2);
    auto events = cached<msg::EventRequest>("EventRequest", 1, 2);
    ASSERT_EQ(widgets.size(), 2u);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(propValues(widgets[1], "city"), std::vector<std::string>{"Oslo"});
    EXPECT_EQ(events[1].event_id(), "share");
    EXPECT_EQ(events[1].widget_id(), "weather");
    EXPECT_EQ(events[1].result(), "Success");
}
