#include "engine/platform/RvnEntry.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/core/common/Log.h"
#include "engine/core/supernode/ChannelStateSlot.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/MainService.h"
#include "engine/entrance/MainServiceOperations.h"
#include "engine/entrance/StartupDefaults.h"
#include "engine/platform/RvnEntryGate.h"

using core::common::Log;
using core::entrance::MainService;
using core::entrance::MainServiceOperations;
using core::entrance::SegmentDataResult;
using core::supernode::ChannelStateSlot;
using core::supernode::Enviroment;

namespace {

constexpr int32_t kVersionMajor = 0;
constexpr int32_t kVersionMinor = 9;
constexpr int32_t kVersionPatch = 86;
constexpr int32_t kStarted = 2;
constexpr int32_t kNoEngine = -1;

// The environment's network type is engine-thread state; application threads
// read this copy, which every change made through the entries updates first.
std::atomic<int32_t> gNetworkType{1};

// Both live for the process: a wrapper released at exit may still stop the
// engine after the statics of this file are gone.
RvnEntryGate& Gate() {
    static auto* gate = new RvnEntryGate;
    return *gate;
}
// Starts and stops one at a time.
std::mutex& LifecycleMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Runs call while the gate lets the caller in, else answers notStarted; a
// stop that begins meanwhile also makes the answer notStarted, as a wait
// inside call then ended early.
template <typename Result, typename Call>
Result Entered(Result notStarted, Call call) {
    RvnEntryGate::Pass pass = Gate().enter();
    if (!pass) return notStarted;
    const Result result = call();
    return Gate().closing().load() ? notStarted : result;
}

// Entered, with the main service of the running engine.
template <typename Result, typename Call>
Result WithMainService(Result notStarted, Call call) {
    return Entered(notStarted, [&] {
        MainService* service = MainService::Instance();
        return service != nullptr ? call(*service) : notStarted;
    });
}

MainServiceOperations Operations(MainService& service) { return MainServiceOperations(service, Gate().closing()); }

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// The slot of the channel opened with playUrl, or null when none is in use.
ChannelStateSlot* FindUsedSlot(const char* playUrl) {
    Enviroment* environment = Enviroment::Instance();
    if (environment == nullptr) return nullptr;
    ChannelStateSlot* slot = environment->FindChannelSlotByUrl(Text(playUrl));
    if (slot == nullptr || slot->inUse.load() == 0) return nullptr;
    return slot;
}

// A figure of the channel opened with playUrl, or -1.
template <typename Result, typename Figure>
Result SlotFigure(const char* playUrl, Figure (ChannelStateSlot::*read)() const) {
    return Entered(Result(-1), [&] {
        ChannelStateSlot* slot = FindUsedSlot(playUrl);
        return slot != nullptr ? static_cast<Result>((slot->*read)()) : Result(-1);
    });
}

void StopMainService() {
    MainService::Instance()->Exit();
    MainService::Destroy();
}

}  // namespace

extern "C" {

int32_t rvn_start_service(const char* startupText, const char* identity) {
    std::printf("RVN: Start service with config params: %s, identify: %s\r\n", Text(startupText).c_str(),
                Text(identity).c_str());
    std::string text = core::entrance::StartupDefaults::Apply(Text(startupText));
    std::lock_guard lifecycle(LifecycleMutex());
    if (MainService::Instance() != nullptr) return kStarted;
    const RvnEntryGate::Change change = Gate().close();
    MainService::Create();
    MainService* service = MainService::Instance();
    service->SetParam("core.envoriment.externalAppPackageName", json::Value(Text(identity)));
    service->SetParam("logic.channel.playedHistoryKey", json::Value("*"));
    if (!service->Initialize(text)) {
        // A half-started engine would answer every later start with success.
        StopMainService();
        return 0;
    }
    if (Enviroment* environment = Enviroment::Instance()) gNetworkType.store(environment->NetworkType());
    Gate().open(change);
    return kStarted;
}

int32_t rvn_stop_service(void) {
    std::lock_guard lifecycle(LifecycleMutex());
    if (MainService::Instance() == nullptr) return kNoEngine;
    const RvnEntryGate::Change change = Gate().close();
    StopMainService();
    return 0;
}

int32_t rvn_activate(void) {
    return WithMainService(-3, [](MainService& service) { return Operations(service).Activate(); });
}

int32_t rvn_set_network_type(int32_t type) {
    return WithMainService(kNoEngine, [type](MainService& service) {
        if (Enviroment::Instance() == nullptr) return kNoEngine;
        int32_t previous = gNetworkType.exchange(type);
        Operations(service).SetNetworkType(type);
        return previous;
    });
}

int32_t rvn_set_channel_seek_position(const char* playUrl, double seconds) {
    return WithMainService(kNoEngine, [&](MainService& service) {
        if (Enviroment::Instance() == nullptr) return kNoEngine;
        return Operations(service).SetChannelSeekPosition(Text(playUrl), seconds) ? 0 : -2;
    });
}

int32_t rvn_set_system_proxy(const char* proxyUrl) {
    return WithMainService(kNoEngine, [&](MainService& service) {
        Operations(service).SetSystemProxy(Text(proxyUrl));
        return 0;
    });
}

int32_t rvn_cache_url(const char* key, const char* data) {
    return WithMainService(kNoEngine, [&](MainService& service) {
        Operations(service).UpdateCacheUrl(Text(key), Text(data));
        return 0;
    });
}

int32_t rvn_get_port(void) {
    return WithMainService(kNoEngine, [](MainService& service) { return service.GetPort(); });
}

int32_t rvn_version_number(void) { return kVersionMajor * 10000 + kVersionMinor * 100 + kVersionPatch; }

const char* rvn_version_string(void) {
    static char version[32];
    std::snprintf(version, sizeof version, "%d.%d.%d", kVersionMajor, kVersionMinor, kVersionPatch);
    return version;
}

int32_t rvn_get_channel_segment_data(const char* playUrl, const char* outputPath, int32_t convertToMp4, int32_t* width,
                                     int32_t* height, int32_t* errorCode, double* offsetTime, double* duration,
                                     double requiredTime, int32_t* size) {
    SegmentDataResult result;
    if (width != nullptr) result.width = *width;
    if (height != nullptr) result.height = *height;
    const int32_t status = WithMainService(kNoEngine, [&](MainService& service) {
        return Operations(service).GetChannelSegmentData(Text(playUrl), Text(outputPath), convertToMp4 != 0,
                                                         requiredTime, result);
    });
    if (status == kNoEngine) return status;
    bool answered = status == 0 && result.code != MainServiceOperations::kCodeTimeout;
    if (answered && convertToMp4 != 0) {
        if (width != nullptr) *width = result.width;
        if (height != nullptr) *height = result.height;
    }
    if (errorCode != nullptr) *errorCode = result.code;
    if (offsetTime != nullptr) *offsetTime = result.offsetTime;
    if (duration != nullptr) *duration = result.duration;
    if (size != nullptr) *size = static_cast<int32_t>(result.size);
    return status;
}

int32_t rvn_write_log(int32_t level, const char* text) {
    return Entered(kNoEngine, [level, text] {
        Log* log = Log::Instance();
        if (log == nullptr) return kNoEngine;
        const char* message = text != nullptr ? text : "";
        switch (level) {
            case 1: return log->Trace("%s", message);
            case 4: return log->Warning("%s", message);
            case 8: return log->Error("%s", message);
            default: return log->Info("%s", message);
        }
    });
}

int32_t rvn_state_total_duration(void*, const char* playUrl) {
    return SlotFigure<int32_t>(playUrl, &ChannelStateSlot::totalDuration);
}

int32_t rvn_state_downloaded_duration(void*, const char* playUrl) {
    return SlotFigure<int32_t>(playUrl, &ChannelStateSlot::downloadedDuration);
}

double rvn_state_downloaded_percent(void*, const char* playUrl) {
    return SlotFigure<double>(playUrl, &ChannelStateSlot::downloadedPercent);
}

int32_t rvn_state_urgent_receive_speed(void*, const char* playUrl) {
    return SlotFigure<int32_t>(playUrl, &ChannelStateSlot::urgentReceiveSpeed);
}

int32_t rvn_state_last_receive_speed(void*, const char* playUrl) {
    return SlotFigure<int32_t>(playUrl, &ChannelStateSlot::lastReceiveSpeed);
}

}  // extern "C"
