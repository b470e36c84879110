#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "veltra_tracker_ios/src/VLT_App.h"
#include "veltra_tracker_ios/src/VLT_Event.h"
#include "veltra_tracker_ios/src/VLT_MusicPlay.h"
#include "veltra_tracker_ios/src/VLT_VideoPlay.h"
#include "veltra_tracker_ios/src/VLT_Widget.h"
#include "veltra_tracker_ios/src/records/ValueTables.h"

using Props = std::map<std::string, std::string>;

namespace {

struct StepCase {
    const char* what;
    std::function<void(VLT_VideoPlay&)> record;
    const char* action;
    Props props;
};

// One recorded step of a new play.
veltra::Action onlyStep(const veltra::VideoPlay& play) {
    EXPECT_EQ(play.acts.size(), 1u);
    return play.acts.empty() ? veltra::Action() : play.acts.front();
}

}  // namespace

TEST(WrapperVideoPlay, StepsRecordTheirNamesAndProperties) {
    const StepCase cases[] = {
        {"end init", [](VLT_VideoPlay& p) { p.endInit(); }, "end_Init", {}},
        {"start play", [](VLT_VideoPlay& p) { p.startPlay(0); }, "start_play", {{"startType", "auto"}}},
        {"start play, unknown type", [](VLT_VideoPlay& p) { p.startPlay(9); }, "start_play", {{"startType", ""}}},
        {"bit stream by code",
         [](VLT_VideoPlay& p) { p.switchBitStreamwithType(113); },
         "switch_bitStream",
         {{"bitStream", ""}}},
        {"network 0", [](VLT_VideoPlay& p) { p.switchNetworkModel(0); }, "switch_network_model", {}},
        {"network 6",
         [](VLT_VideoPlay& p) { p.switchNetworkModel(6); },
         "switch_network_model",
         {{"networkModel", "Wifi"}}},
        {"buffer, no cause", [](VLT_VideoPlay& p) { p.beginBuffer(10, 0); }, "beginBuffer", {{"prg", "10"}}},
        {"buffer, drag",
         [](VLT_VideoPlay& p) { p.beginBuffer(10, 3); },
         "beginBuffer",
         {{"prg", "10"}, {"cause", "Drag"}}},
        {"seek",
         [](VLT_VideoPlay& p) { p.moveTo(-5, 20, 2); },
         "move_to",
         {{"from", "-5"}, {"to", "20"}, {"op", "slide"}}},
        {"seek, no op", [](VLT_VideoPlay& p) { p.moveTo(1, 2, 0); }, "move_to", {{"from", "1"}, {"to", "2"}}},
        {"failed, code",
         [](VLT_VideoPlay& p) { p.failedwithCause(3, 30); },
         "failed",
         {{"prg", "3"}, {"cause", "420"}}},
        {"failed, unknown code",
         [](VLT_VideoPlay& p) { p.failedwithCause(3, 99); },
         "failed",
         {{"prg", "3"}, {"cause", ""}}},
        {"failed, no cause",
         [](VLT_VideoPlay& p) { p.failedwithCauseErr(3, 0, "boom"); },
         "failed",
         {{"prg", "3"}, {"errMsg", "boom"}}},
        {"failed, empty texts", [](VLT_VideoPlay& p) { p.failedwithStrErr(3, "", ""); }, "failed", {{"prg", "3"}}},
        {"failed, text",
         [](VLT_VideoPlay& p) { p.failedwithStr(3, "dns"); },
         "failed",
         {{"prg", "3"}, {"cause", "dns"}}},
        {"own step",
         [](VLT_VideoPlay& p) {
             p.addAction(5, "ad", 7, {{"prg", "9"}, {"zone", "top"}});
         },
         "ext_ad",
         {{"prg", "5"}, {"duration", "7"}, {"zone", "top"}}},
        {"phase", [](VLT_VideoPlay& p) { p.startPhase("drm"); }, "ext_start_drm", {}},
        {"station", [](VLT_VideoPlay& p) { p.switchStation(""); }, "switch_station", {{"stationId", ""}}},
    };
    for (const StepCase& c : cases) {
        VLT_VideoPlay play("app", "run", VLT_Ver());
        c.record(play);
        veltra::Action step = onlyStep(*play.mpvideoplay());
        EXPECT_EQ(step.action, c.action) << c.what;
        EXPECT_EQ(step.props, c.props) << c.what;
        EXPECT_GT(step.timestamp, 0) << c.what;
    }
}

TEST(WrapperVideoPlay, NewRecordAndFields) {
    VLT_Ver version;
    version.setVersion(1, 2, 3);
    VLT_VideoPlay play("app", "run", version, "w1");
    VLT_VideoPlay other("app", "run", version);
    EXPECT_TRUE(std::regex_match(play.getId(), std::regex("[0-9A-F]{32}")));
    EXPECT_NE(play.getId(), other.getId());
    EXPECT_EQ(play.getVideoLength(), -1);
    EXPECT_EQ(play.getType(), "");
    EXPECT_EQ(play.getUserType(), "");
    EXPECT_EQ(play.getNetworkModel(), "");
    EXPECT_EQ(play.getAppVersion(), "123");
    EXPECT_EQ(play.getWidgetId(), "w1");
    EXPECT_EQ(other.getWidgetId(), "");
    version.setVersion("changed");
    EXPECT_EQ(play.getAppVersion(), "123") << "the play keeps a copy";

    play.setPlayType(2);
    play.setUserType(3);
    play.setNetworkModel(4);
    play.setBitStreamwithType(11);
    play.setCaller("kit");
    EXPECT_EQ(play.getType(), "live");
    EXPECT_EQ(play.getUserType(), "child");
    EXPECT_EQ(play.getNetworkModel(), "LTE");
    EXPECT_EQ(play.getBitStream(), "flv_720p");
    EXPECT_EQ(play.getCaller(), "kit");
}

TEST(WrapperVideoPlay, HeartbeatsCountOverThePlay) {
    VLT_VideoPlay play("app", "run", VLT_Ver());
    for (int i = 0; i < 3; ++i) play.sendHeartbeat(10 * i, 15);
    play.mpvideoplay()->acts.clear();  // what a report does
    play.sendHeartbeat(40, 15);
    EXPECT_EQ(onlyStep(*play.mpvideoplay()).props, (Props{{"prg", "40"}, {"interval", "15"}, {"heartCount", "4"}}));
}

TEST(WrapperProps, FreeNamesReservedNamesAndCodes) {
    VLT_VideoPlay play("app", "run", VLT_Ver());
    play.addPropwithStr("url", "u1");
    play.addPropwithStr("url", "u2");
    play.addPropwithStr("searchEgine", "s");
    play.addPropwithStr("searchEngine", "e");
    play.addPropwithEnum(2, "coded");
    play.addPropwithEnum(31, "nameless");
    EXPECT_EQ(play.getProps(),
              (Props{{"ERR:url", "u1"}, {"searchEgine", "s"}, {"ERR:searchEngine", "e"}, {"", "nameless"}}));

    auto app = VLT_App::initAppwithStr("MyPlayer");
    app->addStatswithStr("input", "1");
    app->addStatswithStr("clicks", "2");
    app->addStatswithEnum(1, "3");
    app->setChannel("");
    app->setChannel("first");
    app->setChannel("second");
    app->setStartFrom("push");
    EXPECT_EQ(app->getProps(), (Props{{"ERR:stats_input", "1"},
                                      {"stats_clicks", "2"},
                                      {"stats_input", "3"},
                                      {"channel", "first"},
                                      {"startFrom", "push"}}));
}

TEST(WrapperApp, NamesUserAndStore) {
    EXPECT_EQ(VLT_App::initAppwithStr("KorvantaHD")->getId(), "ERR:KorvantaHD");
    EXPECT_EQ(VLT_App::initAppwithEnum(28)->getId(), "KorvantaHD");
    EXPECT_EQ(VLT_App::initAppwithEnum(29)->getId(), "");
    EXPECT_EQ(VLT_App::initAppwithWnUI(0)->getId(), veltra::ValueTables::UIName(0));
    EXPECT_NE(VLT_App::initAppwithEnum(19)->getRunId(), VLT_App::initAppwithEnum(19)->getRunId());

    auto app = VLT_App::initAppwithStr("MyPlayer");
    app->login("u1");
    EXPECT_TRUE(app->getUserHolder());
    EXPECT_EQ(app->getSignedUserId(), "u1");
    app->logout();
    EXPECT_FALSE(app->getUserHolder());
    EXPECT_EQ(app->getSignedUserId(), "");
    auto acts = app->getActs();
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[0].getAction(), "login");
    EXPECT_EQ(acts[0].getDes(), "u1");
    EXPECT_EQ(acts[1].getAction(), "logout");
    EXPECT_EQ(acts[1].getDes(), "u1");

    app->setSignedUserId("u2");
    app->setSignedUserId("");
    EXPECT_FALSE(app->getUserHolder());
    app->setAppStore(22);
    app->setAppStore(99);
    EXPECT_TRUE(app->getStoreHolder());
    EXPECT_EQ(app->getAppStore(), "");
}

TEST(WrapperApp, VersionDesignatesTheRunAndOutlivesIt) {
    auto app = VLT_App::initAppwithStr("MyPlayer");
    VLT_Ver version = app->getVersion();
    version.setVersion(2, 0, 1, "b5");
    EXPECT_EQ(app->getAppVersion(), "201b5");
    auto play = app->createVideoPlay();
    EXPECT_EQ(play->getAppVersion(), "201b5");
    EXPECT_EQ(play->getAppId(), "MyPlayer");
    EXPECT_EQ(play->getAppRunId(), app->getRunId());

    std::weak_ptr<VLT_App> watch = app;
    app.reset();
    EXPECT_FALSE(watch.expired()) << "the version keeps its run alive";
    version.setVersion("3.0");
    EXPECT_EQ(version.toString(), "3.0");
}

// A step wrapper stays readable after a report has emptied the steps.
TEST(WrapperApp, StepWrappersSurviveAReport) {
    auto app = VLT_App::initAppwithStr("MyPlayer");
    app->deactive("background");
    std::vector<VLT_Action> acts = app->getActs();
    app->withRecord([](veltra::App& record) {
        record.acts.clear();
        record.acts.shrink_to_fit();
    });
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].getAction(), "deactive");
    EXPECT_EQ(acts[0].getDes(), "background");
}

TEST(WrapperApp, NullTextsAreEmptyTexts) {
    const char* none = nullptr;
    auto app = VLT_App::initAppwithStr(none);
    EXPECT_EQ(app->getId(), "");
    app->setChannel(none);
    app->login(none);
    app->addPropwithStr(none, none);
    app->getVersion().setVersion(none);
    EXPECT_EQ(app->getProps(), (Props{{"", ""}}));
    auto play = app->createVideoPlay();
    play->setUrl(none);
    play->failedwithStrErr(1, none, none);
    play->addAction(1, none, 2, {});
    auto music = app->createMusicPlay();
    music->failed(1, none);
    auto event = app->createEventwithStr(none);
    event->setPushId(none);
    auto widget = app->createWidget(none);
    EXPECT_EQ(widget->createEventwitStr(none)->getId(), "");
    EXPECT_EQ(play->mpvideoplay()->acts.back().action, "ext_");
    EXPECT_EQ(music->mpMusicPlay()->acts.back().props, (Props{{"prg", "1"}, {"errMsg", ""}}));
}

// The facade hands one run to every thread that asks for it by name.
TEST(WrapperApp, RunIsSafeFromSeveralThreads) {
    auto app = VLT_App::initAppwithStr("MyPlayer");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([app, t] {
            for (int i = 0; i < 500; ++i) {
                app->login("user" + std::to_string(t));
                app->addPropwithStr("k" + std::to_string(t) + "_" + std::to_string(i), "v");
                app->withRecord([](veltra::App& record) {
                    record.userHolder = false;
                    record.acts.clear();
                });
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(app->getProps().size(), 2000u);
}

TEST(WrapperWidget, RecordsMadeByAWidgetCarryItsIdsAndWholeVersion) {
    auto app = VLT_App::initAppwithStr("MyPlayer");
    app->getVersion().setVersion("7.1-beta");
    auto widget = app->createWidget("weather");
    EXPECT_EQ(widget->getAppVersion(), "7.1-beta");
    widget->addPropwithStr("show", "1");
    widget->addPropwitEnum(19, "2");
    EXPECT_EQ(widget->getProps(), (Props{{"ERR:show", "1"}, {"show", "2"}}));

    auto event = widget->createEventwithEnum(1);
    EXPECT_EQ(event->getId(), "click");
    EXPECT_EQ(event->getWidgetId(), "weather");
    EXPECT_EQ(event->getAppRunId(), app->getRunId());
    EXPECT_EQ(event->getAppVersion(), "7.1-beta");
    EXPECT_EQ(widget->createVideoPlay()->getWidgetId(), "weather");
    EXPECT_EQ(widget->createMusicPlay()->getAppVersion(), "7.1-beta");
}

TEST(WrapperEvent, ResultAndOperation) {
    auto app = VLT_App::initAppwithStr("MyPlayer");
    auto event = app->createEventwithEnum(68);
    EXPECT_EQ(event->getId(), "glide");
    EXPECT_EQ(event->getResult(), -1);
    EXPECT_EQ(event->getWidgetId(), "");
    event->setOperationMethod(0);
    event->setOperationMethod(1);
    EXPECT_EQ(event->getProps(), (Props{{"op", ""}}));
    EXPECT_EQ(app->createEventwithStr("glide")->getId(), "glide");
}

TEST(WrapperMusicPlay, StepsAlwaysCarryTheirCodedProperties) {
    auto app = VLT_App::initAppwithStr("MyPlayer");
    auto music = app->createMusicPlay();
    music->switchPlayMode(9);
    music->switchNetworkModel(0);
    music->beginBuffer(4, 0);
    music->switchBitStream("hq");
    music->endInit();
    std::vector<VLT_Action> acts = music->getActs();
    ASSERT_EQ(acts.size(), 5u);
    EXPECT_EQ(acts[0].getAction(), "swtich_play_mode");
    EXPECT_EQ(acts[0].getProps(), (Props{{"playMode", ""}}));
    EXPECT_EQ(acts[1].getProps(), (Props{{"networkModel", ""}}));
    EXPECT_EQ(acts[2].getAction(), "begin_buffer");
    EXPECT_EQ(acts[2].getProps(), (Props{{"prg", "4"}, {"cause", ""}}));
    EXPECT_EQ(acts[3].getAction(), "switch_bit_stream");
    EXPECT_EQ(acts[3].getProps(), (Props{{"bitstream", "hq"}}));
    EXPECT_EQ(acts[4].getAction(), "end_init");

    auto next = app->createMusicPlay();
    next->setPreMusic(*music);
    EXPECT_EQ(next->getPreMusicId(), music->getId());
    EXPECT_EQ(next->getMusicLength(), -1);
    EXPECT_FALSE(next->getSongIdReported());
    next->setPlayMode(1);
    next->setPlayMode(2);
    EXPECT_EQ(next->getProps(), (Props{{"playMode", "Circle"}}));
}
