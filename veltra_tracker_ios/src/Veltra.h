#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "veltra_tracker_ios/src/TextArg.h"
#include "veltra_tracker_ios/src/records/EnvironmentSetup.h"

class VLT_App;
class VLT_Event;
class VLT_MusicPlay;
class VLT_VideoPlay;
class VLT_Widget;

namespace veltra {
class ConUtil;
class MsgProc;
}  // namespace veltra

// The tracker's one entry point: starts the tracker on first use, hands out
// application runs, and turns filled records into reports for the send
// queue. Every call may come from any thread; a record must not change
// while its report is built.
class Veltra {
public:
    // The process's tracker, started on the first call.
    static Veltra& sharedVeltra();

    // A tracker over the given queue and device; connectivity may be null,
    // which leaves the network unobserved. Starts at once.
    Veltra(veltra::MsgProc& queue, const veltra::EnvironmentSources& device, veltra::ConUtil* connectivity);
    ~Veltra();
    Veltra(const Veltra&) = delete;
    Veltra& operator=(const Veltra&) = delete;

    // The run kept under this name, made on first request.
    std::shared_ptr<VLT_App> getAppwithStr(veltra::TextArg name);
    // The run kept under the table name of the code when there is one;
    // otherwise a new run each time, not kept.
    std::shared_ptr<VLT_App> getAppwithAEnum(int32_t code);
    std::shared_ptr<VLT_App> getAppwithLEnum(int32_t code);

    void reportEnv(const veltra::Environment& env);
    void reportEvt(VLT_Event& event);
    void reportApp(VLT_App& app);
    void reportWgt(VLT_Widget& widget);
    void reportMplay(VLT_MusicPlay& play);
    void reportVplay(VLT_VideoPlay& play);

private:
    void start(const veltra::EnvironmentSources& device);
    std::shared_ptr<VLT_App> keptApp(const std::string& name);

    veltra::MsgProc& msgproc;
    veltra::ConUtil* pcnUtl;
    std::mutex appsMutex_;  // runs may be asked for from several threads
    std::map<std::string, std::shared_ptr<VLT_App>> pdicApp;
};
