#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tracker/MsgTestSupport.h"
#include "veltra_tracker_ios/src/EnvMsg.h"
#include "veltra_tracker_ios/src/EventMsg.h"
#include "veltra_tracker_ios/src/MusicPlayMsg.h"
#include "veltra_tracker_ios/src/VideoPlayMsg.h"
#include "veltra_tracker_ios/src/WidgetMsg.h"
#include "veltra_tracker_ios/src/records/Environment.h"
#include "veltra_tracker_ios/src/records/Event.h"
#include "veltra_tracker_ios/src/records/MusicPlay.h"
#include "veltra_tracker_ios/src/records/VideoPlay.h"
#include "veltra_tracker_ios/src/records/Widget.h"

using namespace veltra;
using namespace msgtest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kStartId = "0123456789ABCDEF0123456789ABCDEF_1700000000000";

template <class Request>
std::vector<std::pair<std::string, std::string>> propsOf(const Request& request) {
    std::vector<std::pair<std::string, std::string>> props;
    for (const auto& p : request.props()) props.emplace_back(p.key(), p.value());
    return props;
}

using Props = std::vector<std::pair<std::string, std::string>>;

class MessagesTest : public MsgFixture {};

VideoPlay videoRecord() {
    VideoPlay record;
    record.timestamp = 1700000000123;
    record.id = "PLAY1";
    record.appId = "sports";
    record.appRunId = "RUN1";
    record.appVer.setNumbers(1, 2, 3);
    record.caller = "home";
    return record;
}

}  // namespace

TEST_F(MessagesTest, VideoPlayReportCarriesOnlyWhatIsNewAndEmptiesTheRecord) {
    VideoPlay record = videoRecord();
    record.videoId = "V9";
    record.videoLength = 0;
    record.type = 2;
    record.bitStream = "HD";
    record.url = "http://127.0.0.1/v.m3u8";
    record.from = "list";
    record.playerVersion = "3.1";
    record.station = "S1";
    record.liveId = "L1";
    record.userType = 9;  // not in the table
    record.networkModel = 6;
    record.acts.push_back({1700000000200, "start", "", {{"k", "v"}}});
    record.props = {{"zeta", "2"}, {"alpha", "1"}};

    VideoPlayMsg first(record, 2, 1);
    ASSERT_TRUE(first.hasContent());
    const msg::PlayRequest& r = first.request();
    EXPECT_TRUE(r.IsInitialized());
    EXPECT_EQ(r.current_time(), 1700000000123u);
    EXPECT_EQ(r.play_id(), "PLAY1");
    EXPECT_EQ(r.start_id(), kStartId);
    EXPECT_EQ(r.hardware_type(), "iPad");
    EXPECT_FALSE(r.has_widget_id());
    EXPECT_EQ(r.vid(), "V9");
    EXPECT_TRUE(r.has_length());
    EXPECT_EQ(r.length(), 0u);
    EXPECT_EQ(r.type(), "live");
    EXPECT_EQ(r.stream(), "HD");
    EXPECT_EQ(r.from(), "list");
    EXPECT_EQ(propsOf(r), (Props{{"version", "3.1"},
                                 {"station", "S1"},
                                 {"liveId", "L1"},
                                 {"userType", ""},
                                 {"networkType", "Wifi"},
                                 {"caller", "home"},
                                 {"alpha", "1"},
                                 {"zeta", "2"},
                                 {"app_version", "123"},
                                 {"app_run_id", "RUN1"}}));
    ASSERT_EQ(r.actions_size(), 1);
    EXPECT_EQ(r.actions(0).action_name(), "start");
    EXPECT_FALSE(r.actions(0).has_action_des());
    EXPECT_EQ(r.actions(0).props(0).key(), "k");

    EXPECT_EQ(record.videoLength, -1);
    EXPECT_TRUE(record.videoId.empty() && record.acts.empty() && record.props.empty());
    EXPECT_EQ(record.type, 0);
    EXPECT_EQ(record.caller, "home");

    // Nothing new (the caller alone is no news): no report.
    EXPECT_FALSE(VideoPlayMsg(record, 2, 1).hasContent());

    record.url = "http://127.0.0.1/w.m3u8";
    VideoPlayMsg next(record, 2, 1);
    ASSERT_TRUE(next.hasContent());
    EXPECT_EQ(next.request().current_time(), r.current_time());
    EXPECT_EQ(next.request().play_id(), r.play_id());
    EXPECT_FALSE(next.request().has_length());
    EXPECT_FALSE(next.request().has_vid());
    EXPECT_EQ(propsOf(next.request()), (Props{{"caller", "home"}, {"app_version", "123"}, {"app_run_id", "RUN1"}}));
}

TEST_F(MessagesTest, MusicPlayReportSendsTheSongOnceAndNoZeroLength) {
    MusicPlay record;
    record.timestamp = 1700000000000;
    record.id = "M1";
    record.appId = "radio";
    record.widgetId = "W1";
    record.songId = "SONG";
    record.musicLength = 0;
    record.nwModel = 12;  // not in the table

    MusicPlayMsg first(record, 2, 1);
    ASSERT_TRUE(first.hasContent());
    EXPECT_TRUE(first.request().IsInitialized());
    EXPECT_EQ(first.request().song_id(), "SONG");
    EXPECT_FALSE(first.request().has_length());
    EXPECT_TRUE(first.request().has_network());
    EXPECT_EQ(first.request().network(), "");
    EXPECT_EQ(first.request().widget_id(), "W1");
    EXPECT_EQ(propsOf(first.request()), (Props{{"app_run_id", ""}}));  // no valid version: no "app_version"
    EXPECT_TRUE(record.songIdReported);
    EXPECT_EQ(record.songId, "SONG");

    EXPECT_FALSE(MusicPlayMsg(record, 2, 1).hasContent());

    record.musicLength = 215;
    MusicPlayMsg second(record, 2, 1);
    ASSERT_TRUE(second.hasContent());
    EXPECT_FALSE(second.request().has_song_id());
    EXPECT_EQ(second.request().length(), 215u);
    EXPECT_EQ(record.musicLength, -1);
}

TEST_F(MessagesTest, EventReportNamesItsResultOnlyWhenSet) {
    struct Case {
        int32_t result;
        const char* text;  // null: no result field
    };
    const Case cases[] = {{-1, nullptr}, {0, "Success"}, {2, "Canceled"}, {7, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Event record;
        record.timestamp = 5;
        record.appId = "sports";
        record.id = "open";
        record.result = c.result;
        record.appVer.setText("2.0");
        record.appRunId = "RUN";
        record.props = {{"b", "2"}, {"a", "1"}};
        EventMsg message(record, 1, 1);
        const msg::EventRequest& r = message.request();
        EXPECT_TRUE(r.IsInitialized());
        EXPECT_EQ(r.has_result(), c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(r.result(), c.text);
        }
        EXPECT_FALSE(r.has_widget_id() || r.has_push_id());
        EXPECT_EQ(propsOf(r), (Props{{"app_version", "2.0"}, {"app_run_id", "RUN"}, {"a", "1"}, {"b", "2"}}));
        EXPECT_EQ(record.props.size(), 2u);  // the record is only read
    }
}

TEST_F(MessagesTest, WidgetReportReadsBackFromItsCacheFileUnchanged) {
    Widget record;
    record.timestamp = 1700000000999;
    record.id = "W7";
    record.appId = "sports";
    record.appRunId = "RUN";
    record.props = {{"slot", "top"}};
    WidgetMsg message(record, 2, 1);
    ASSERT_TRUE(message.saveToLocal());

    fs::path folder = cacheRoot() / "Unsent/WidgetRequest/1/2";
    auto files = filesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    msg::WidgetRequest back;
    ASSERT_TRUE(back.ParseFromString(testsupport::readFile(folder / files[0])));
    EXPECT_EQ(back.SerializeAsString(), message.request().SerializeAsString());
    EXPECT_EQ(back.widget_id(), "W7");
    EXPECT_EQ(propsOf(back), (Props{{"app_run_id", "RUN"}, {"slot", "top"}}));

    msg::WidgetRequest minimal;
    minimal.set_current_time(1);
    minimal.set_widget_id("W");
    EXPECT_TRUE(minimal.IsInitialized());
    minimal.add_props()->set_value("no key");
    EXPECT_FALSE(minimal.IsInitialized());
}

TEST_F(MessagesTest, EnvironmentReportListsItsPropertiesInOrder) {
    Environment record;
    record.timestamp = 1700000000000;
    record.bootup = {1699999000000, kStartId};
    record.hardware.model = "iPad";
    record.hardware.hardwareVersion.setNumbers(4, 5, 6);
    record.hardware.cpu.cores = 4;
    record.hardware.cpu.maxFrequency = "1400000";
    record.hardware.screens = {{"", "", "", 0, "2048", "1536"}, {"", "", "", 0, "1024", ""}};
    record.hardware.storage.memory.capacity = "1000";
    record.hardware.storage.externalStorages = {{"", "", "64", "32", {}, ""}};
    record.hardware.cameras = {{"back", "", "", "800"}};
    record.hardware.battery.status = 2;
    record.os.type = 1;
    record.os.systemVersion.setText("9.3");
    record.network.type = 1;
    record.phone.simCards = {{"", "", "IMEI1", "IMEI2", "", ""}};

    EnvMsg message(record, 2, 0);
    const msg::EnvironmentRequest& r = message.request();
    ASSERT_TRUE(r.IsInitialized());
    std::string decoded = decodeWithProtoc("msg.EnvironmentRequest", r.SerializeAsString());
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(decodedKeys(decoded),
              (std::vector<std::string>{"fimei", "cpu_cores", "cpu_maxFrequency", "screen_0_widthPixel",
                                        "screen_0_heightPixel", "screen_1_widthPixel", "memory_capacity",
                                        "externalStorage_0_capacity", "externalStorage_0totalUsed", "camera_0_Loc",
                                        "camera_0_Pixel", "battery_charging", "app_info"}));
    EXPECT_NE(decoded.find("os_version {\n  version: \"9.3\"\n}"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("hardware_version {\n  major: 4\n  minor: 5\n  patch: 6\n}"), std::string::npos);
    EXPECT_NE(decoded.find("key: \"cpu_cores\"\n  intValue: 4\n}"), std::string::npos);
    EXPECT_NE(decoded.find("key: \"app_info\"\n  value: \"\"\n}"), std::string::npos);
    EXPECT_EQ(r.start_time(), 1699999000000u);
    EXPECT_EQ(r.os_type(), "iOS");
    EXPECT_EQ(r.network_type(), "WIFI");
    EXPECT_EQ(r.cards(0).imei(), "IMEI1");
    EXPECT_EQ(r.props(1).value(), "1400000KHz");
    EXPECT_EQ(r.props(9).value(), "800WPixel");
    EXPECT_FALSE(r.has_build_version() || r.has_kernel_version() || r.has_band_width() || r.has_device_id());
}
