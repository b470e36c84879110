#include "veltra_tracker_ios/src/Veltra.h"

#include "veltra_tracker_ios/src/AppMsg.h"
#include "veltra_tracker_ios/src/ConUtil.h"
#include "veltra_tracker_ios/src/Config.h"
#include "veltra_tracker_ios/src/EnvMsg.h"
#include "veltra_tracker_ios/src/EventMsg.h"
#include "veltra_tracker_ios/src/MsgProc.h"
#include "veltra_tracker_ios/src/MusicPlayMsg.h"
#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/VLT_App.h"
#include "veltra_tracker_ios/src/VLT_Event.h"
#include "veltra_tracker_ios/src/VLT_MusicPlay.h"
#include "veltra_tracker_ios/src/VLT_VideoPlay.h"
#include "veltra_tracker_ios/src/VLT_Widget.h"
#include "veltra_tracker_ios/src/VideoPlayMsg.h"
#include "veltra_tracker_ios/src/WidgetMsg.h"
#include "veltra_tracker_ios/src/records/ValueTables.h"

namespace {

const char* const logName = "Veltra";
// The environment report goes out on any network and never depends on the
// remote configuration; every other report is Wi-Fi only.
constexpr int32_t envExt = 2;
constexpr int32_t envPriority = 0;
constexpr int32_t reportPriority = 1;

// Queues a built report, or drops it when the record had nothing new.
template <class Msg>
void queueWithContent(veltra::MsgProc& queue, std::unique_ptr<Msg> msg) {
    if (msg->hasContent()) queue.putInQueue(std::move(msg));
}

}  // namespace

Veltra& Veltra::sharedVeltra() {
    // Never destroyed: the send queues it feeds outlive every caller.
    static Veltra* const shared = new Veltra(veltra::MsgProc::sharedMsgProc(), veltra::systemEnvironmentSources(),
                                             &veltra::ConUtil::sharedConUtil());
    return *shared;
}

Veltra::Veltra(veltra::MsgProc& queue, const veltra::EnvironmentSources& device, veltra::ConUtil* connectivity)
    : msgproc(queue), pcnUtl(connectivity) {
    start(device);
}

Veltra::~Veltra() { veltra::Config::stopThread(); }

// The order matters: the start id and device model exist before any report
// is built, the device id before any configuration query, and the network
// status before the environment report takes it.
void Veltra::start(const veltra::EnvironmentSources& device) {
    veltra::Environment env;
    veltra::Config::setImei(veltra::initEnvironment(env, device));
    if (pcnUtl)
        pcnUtl->setNotify();
    else
        veltra::trackerLog(logName, "can't create ConUtil");
    env.network.type = pcnUtl ? pcnUtl->nwStatus() : veltra::ConUtil::kMobile;
    if (env.newBoot) reportEnv(env);
    veltra::Config::startThread();
}

std::shared_ptr<VLT_App> Veltra::keptApp(const std::string& name) {
    auto found = pdicApp.find(name);
    return found == pdicApp.end() ? nullptr : found->second;
}

std::shared_ptr<VLT_App> Veltra::getAppwithStr(veltra::TextArg name) {
    std::lock_guard lock(appsMutex_);
    std::shared_ptr<VLT_App> app = keptApp(name);
    if (!app) {
        app = VLT_App::initAppwithStr(name);
        pdicApp[name] = app;
    }
    return app;
}

std::shared_ptr<VLT_App> Veltra::getAppwithAEnum(int32_t code) {
    std::lock_guard lock(appsMutex_);
    std::shared_ptr<VLT_App> app = keptApp(veltra::ValueTables::AppName(code));
    return app ? app : VLT_App::initAppwithEnum(code);
}

std::shared_ptr<VLT_App> Veltra::getAppwithLEnum(int32_t code) {
    std::lock_guard lock(appsMutex_);
    std::shared_ptr<VLT_App> app = keptApp(veltra::ValueTables::UIName(code));
    return app ? app : VLT_App::initAppwithWnUI(code);
}

void Veltra::reportEnv(const veltra::Environment& env) {
    veltra::trackerLog(logName, "reportEnv,ext:%d,pri:%d", envExt, envPriority);
    msgproc.putInQueue(std::make_unique<veltra::EnvMsg>(env, envExt, envPriority));
}

void Veltra::reportEvt(VLT_Event& event) {
    int32_t ext = veltra::Config::getExt();
    veltra::trackerLog(logName, "reportEvt:ext:%d,pri:%d", ext, reportPriority);
    msgproc.putInQueue(std::make_unique<veltra::EventMsg>(*event.mpevt(), ext, reportPriority));
}

void Veltra::reportApp(VLT_App& app) {
    int32_t ext = veltra::Config::getExt();
    veltra::trackerLog(logName, "reportApp:ext:%d,pri:%d", ext, reportPriority);
    // Built under the run's lock: other threads may hold the same run.
    queueWithContent(msgproc, app.withRecord([ext](veltra::App& record) {
        return std::make_unique<veltra::AppMsg>(record, ext, reportPriority);
    }));
}

void Veltra::reportWgt(VLT_Widget& widget) {
    int32_t ext = veltra::Config::getExt();
    veltra::trackerLog(logName, "reportWgt:ext:%d,pri:%d", ext, reportPriority);
    msgproc.putInQueue(std::make_unique<veltra::WidgetMsg>(*widget.mpwdt(), ext, reportPriority));
}

void Veltra::reportMplay(VLT_MusicPlay& play) {
    int32_t ext = veltra::Config::getExt();
    veltra::trackerLog(logName, "reportMplay:ext:%d,pri:%d", ext, reportPriority);
    queueWithContent(msgproc, std::make_unique<veltra::MusicPlayMsg>(*play.mpMusicPlay(), ext, reportPriority));
}

void Veltra::reportVplay(VLT_VideoPlay& play) {
    int32_t ext = veltra::Config::getExt();
    veltra::trackerLog(logName, "reportVplay:ext:%d,pri:%d", ext, reportPriority);
    queueWithContent(msgproc, std::make_unique<veltra::VideoPlayMsg>(*play.mpvideoplay(), ext, reportPriority));
}
