#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "QMMediaPlayerKit/Classes/Core/QMMediaApiStatus.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerAnalyticsEventReporter.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaRecordTimeHelper.h"
#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsApiStatus.h"
#include "analytics/KJAnalyticsEvent.h"
#include "analytics/KJAnalyticsProvider.h"
#include "platform/foundation/Clock.h"
#include "tests/player/PlayerTestSupport.h"

namespace {

using Reporter = QMMediaPlayerAnalyticsEventReporter;
using Parameters = std::map<std::string, std::string>;

// What the registry handed over, with the parameter values as the texts the kit sent.
struct RecordedEvent {
    std::string identifier;
    std::string name;
    Parameters parameters;
};

class RecordingProvider : public KJAnalyticsProvider {
public:
    void startupWithConfiguration(const std::shared_ptr<KJAnalyticsConfiguration>&) override {}
    void submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) override {
        RecordedEvent recorded{event->identifier, event->name, {}};
        for (const auto& [key, value] : event->parameters.value_or(foundation::PropertyList::Dictionary{}))
            recorded.parameters[key] = value.asString();
        std::lock_guard lock(mutex);
        events.push_back(std::move(recorded));
    }
    void didEnterPage(const std::string&) override {}
    void didLeavePage(const std::string&) override {}
    bool respondsTo(Operation operation) const override { return operation == Operation::submitAPIStatus; }
    void submitAPIStatus(const std::shared_ptr<KJAnalyticsApiStatus>& status) override {
        std::lock_guard lock(mutex);
        statuses.push_back(*status);
    }

    std::mutex mutex;
    std::vector<RecordedEvent> events;
    std::vector<KJAnalyticsApiStatus> statuses;
};

class AnalyticsEventsTest : public playertest::RegisteredKitTest {
protected:
    void SetUp() override {
        RegisteredKitTest::SetUp();
        ASSERT_TRUE(KJAnalytics::registerProvider(provider));
        configuration->uid = "u-5";
    }
    void TearDown() override {
        foundation::Clock::useReal();
        RegisteredKitTest::TearDown();
    }
    std::shared_ptr<QMMediaPlayRequest> request(const std::string& id, QMMediaStreamType type) {
        return QMMediaPlayRequest::playRequestWithEpisode(id, type, "决赛", "", "ep-9");
    }

    std::shared_ptr<RecordingProvider> provider = std::make_shared<RecordingProvider>();
};

TEST_F(AnalyticsEventsTest, MilestonesReachTheProviderWithTheirNamesAndParameters) {
    auto live = request("l-1", QMMediaStreamTypeLive);
    auto vod = request("v-1", QMMediaStreamTypeVOD);
    auto station = request("s-1", QMMediaStreamTypeStation);
    foundation::Clock::useVirtual();
    Reporter::recordCancelPlayEventStartTime();
    Reporter::submitLoadToPlayEvent(vod);
    Reporter::submitLoadToVodPlayEvent(vod);
    Reporter::submitLoadToLivePlayEvent(live);
    Reporter::submitLoadToStationPlayEvent(station);
    Reporter::submitPlayFirstFrameEvent(live);
    Reporter::submitRequestUrlErrorEvent("client_err", "20");
    foundation::Clock::advanceVirtual(std::chrono::milliseconds(1500));
    Reporter::submitCancelPlayEvent(vod);
    Reporter::submitBulletInputEvent(live);

    struct Expected {
        const char* identifier;
        const char* name;
        Parameters parameters;
    };
    const Expected expected[] = {
        {"mediaplayer::begin_loading", "播放器开始加载", {{"id", "v-1"}, {"vtype", "vod"}, {"name", "决赛"}}},
        {"mediaplayer::begin_vod_loading", "点播开始加载", {{"id", "v-1"}, {"name", "决赛"}}},
        {"mediaplayer::begin_live_loading", "直播开始加载", {{"id", "l-1"}, {"name", "决赛"}}},
        {"mediaplayer::begin_station_loading", "轮播台开始加载", {{"id", "s-1"}, {"name", "决赛"}}},
        {"mediaplayer::finished-loading", "播放器首帧", {{"id", "l-1"}, {"vtype", "live"}, {"name", "决赛"}}},
        {"mediaplayer::received-error", "播放器请求错误", {{"error", "client_err"}, {"code", "20"}}},
        {"mediaplayer::cancelled-loading-manually", "用户取消加载", {{"is_live", "false"}}},
        {"iosapp.match_detail_tap_input_barrage",
         "iosapp.match_detail_tap_input_barrage",
         {{"matchid", "ep-9"}, {"userId", "u-5"}}},
    };
    std::lock_guard lock(provider->mutex);
    ASSERT_EQ(provider->events.size(), std::size(expected));
    // The wait is truncated to whole milliseconds from texts of microseconds.
    auto& cancel = provider->events[6].parameters;
    ASSERT_TRUE(cancel.count("waiting_time"));
    EXPECT_NEAR(std::stol(cancel["waiting_time"]), 1500, 1);
    cancel.erase("waiting_time");
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(provider->events[i].identifier, expected[i].identifier);
        EXPECT_EQ(provider->events[i].name, expected[i].name) << expected[i].identifier;
        EXPECT_EQ(provider->events[i].parameters, expected[i].parameters) << expected[i].identifier;
    }
}

TEST_F(AnalyticsEventsTest, NothingIsSentWithoutItsSubject) {
    Reporter::submitLoadToPlayEvent(nullptr);
    Reporter::submitPlayFirstFrameEvent(nullptr);
    Reporter::submitBulletInputEvent(nullptr);
    Reporter::submitRequestUrlErrorEvent(std::nullopt, "10");
    // No wait was recorded, and a second cancel finds the record gone.
    Reporter::submitCancelPlayEvent(request("l", QMMediaStreamTypeLive));
    std::lock_guard lock(provider->mutex);
    EXPECT_TRUE(provider->events.empty());
}

TEST_F(AnalyticsEventsTest, MissingTextsAreSentEmpty) {
    auto unnamed = std::make_shared<QMMediaPlayRequest>("x", QMMediaStreamTypeLive, "", "", "", "", "");
    Reporter::submitLoadToLivePlayEvent(unnamed);
    Reporter::submitRequestUrlErrorEvent("resourceIDNotProvider", std::nullopt);
    std::lock_guard lock(provider->mutex);
    ASSERT_EQ(provider->events.size(), 2u);
    EXPECT_EQ(provider->events[0].parameters.at("name"), "");
    EXPECT_EQ(provider->events[1].parameters.at("code"), "");
}

TEST(QMMediaRecordTimeHelperTest, RecordsEndOnceAndSurviveManyThreads) {
    auto& helper = QMMediaRecordTimeHelper::sharedInstance();
    EXPECT_EQ(helper.getRecordEndTimeWithKey("never-started"), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&helper, t] {
            const std::string key = "key-" + std::to_string(t);
            for (int i = 0; i < 2000; ++i) {
                helper.recordStartTimeWithKey(key);
                helper.recordStartTimeWithKey("shared");
                helper.getRecordEndTimeWithKey(key);
                helper.getRecordEndTimeWithKey("shared");
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(helper.getRecordEndTimeWithKey("key-0"), 0);

    foundation::Clock::useVirtual();
    helper.recordStartTimeWithKey("timed");
    foundation::Clock::advanceVirtual(std::chrono::milliseconds(250));
    EXPECT_NEAR(helper.getRecordEndTimeWithKey("timed"), 250, 1);
    EXPECT_EQ(helper.getRecordEndTimeWithKey("timed"), 0);
    foundation::Clock::useReal();
}

TEST(TimeModelTest, IntervalNeedsBothTimes) {
    TimeModel model;
    EXPECT_EQ(model.calculationTimeInterval(), 0);
    model.startTimeString = "100.000000";
    EXPECT_EQ(model.calculationTimeInterval(), 0);
    model.stopTimeString = "101.234567";
    EXPECT_EQ(model.calculationTimeInterval(), 1234);
}

TEST_F(AnalyticsEventsTest, InterfaceRecordsReachTheRegistryWithoutAReceiverOfTheirOwn) {
    QMMediaApiStatus status(std::string("视频直播接口"));
    status.consumingTimeIntervalInMilliseconds = 120;
    status.returnCode = 404;
    status.responseSize = 9;
    status.resultType = QMMediaApiStatus::Failure;
    QMMediaApiStatusReporter::submitAPIStatus(status);

    std::lock_guard lock(provider->mutex);
    ASSERT_EQ(provider->statuses.size(), 1u);
    const KJAnalyticsApiStatus& reached = provider->statuses[0];
    EXPECT_EQ(reached.apiName, "视频直播接口");
    EXPECT_EQ(reached.consumingTimeIntervalInMilliseconds, 120);
    EXPECT_EQ(reached.returnCode, 404);
    EXPECT_EQ(reached.responseSize, 9);
    EXPECT_EQ(reached.resultType, QMMediaApiStatus::Failure);
}

}  // namespace
