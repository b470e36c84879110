#include "engine/platform/RvnEntry.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "engine/core/common/Log.h"
#include "engine/core/supernode/ChannelStateSlot.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/MainService.h"
#include "engine/entrance/MainServiceOperations.h"
#include "engine/entrance/StartupDefaults.h"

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

// The environment's network type is engine-thread state; application threads
// read this copy, which every change made through the entries updates first.
std::atomic<int32_t> gNetworkType{1};

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// The slot of the channel opened with playUrl, or null when none is in use.
ChannelStateSlot* FindUsedSlot(const char* playUrl) {
    Enviroment* environment = Enviroment::Instance();
    if (environment == nullptr) return nullptr;
    ChannelStateSlot* slot = environment->FindChannelSlotByUrl(Text(playUrl));
    if (slot == nullptr || slot->inUse.load() == 0) return nullptr;
    return slot;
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
    if (MainService::Instance() != nullptr) return kStarted;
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
    return kStarted;
}

int32_t rvn_stop_service(void) {
    if (MainService::Instance() == nullptr) return -1;
    StopMainService();
    return 0;
}

int32_t rvn_activate(void) {
    MainService* service = MainService::Instance();
    if (service == nullptr) return -3;
    return MainServiceOperations(*service).Activate();
}

int32_t rvn_set_network_type(int32_t type) {
    MainService* service = MainService::Instance();
    if (Enviroment::Instance() == nullptr || service == nullptr) return -1;
    int32_t previous = gNetworkType.exchange(type);
    MainServiceOperations(*service).SetNetworkType(type);
    return previous;
}

int32_t rvn_set_channel_seek_position(const char* playUrl, double seconds) {
    MainService* service = MainService::Instance();
    if (Enviroment::Instance() == nullptr || service == nullptr) return -1;
    return MainServiceOperations(*service).SetChannelSeekPosition(Text(playUrl), seconds) ? 0 : -2;
}

int32_t rvn_set_system_proxy(const char* proxyUrl) {
    MainService* service = MainService::Instance();
    if (service == nullptr) return -1;
    MainServiceOperations(*service).SetSystemProxy(Text(proxyUrl));
    return 0;
}

int32_t rvn_cache_url(const char* key, const char* data) {
    MainService* service = MainService::Instance();
    if (service == nullptr) return -1;
    MainServiceOperations(*service).UpdateCacheUrl(Text(key), Text(data));
    return 0;
}

int32_t rvn_get_port(void) {
    MainService* service = MainService::Instance();
    if (service == nullptr) return -1;
    return service->GetPort();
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
    MainService* service = MainService::Instance();
    if (service == nullptr) return -1;
    SegmentDataResult result;
    if (width != nullptr) result.width = *width;
    if (height != nullptr) result.height = *height;
    int32_t status = MainServiceOperations(*service).GetChannelSegmentData(Text(playUrl), Text(outputPath),
                                                                           convertToMp4 != 0, requiredTime, result);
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
    Log* log = Log::Instance();
    if (log == nullptr) return -1;
    const char* message = text != nullptr ? text : "";
    switch (level) {
        case 1: return log->Trace("%s", message);
        case 4: return log->Warning("%s", message);
        case 8: return log->Error("%s", message);
        default: return log->Info("%s", message);
    }
}

int32_t rvn_state_total_duration(void*, const char* playUrl) {
    ChannelStateSlot* slot = FindUsedSlot(playUrl);
    return slot != nullptr ? static_cast<int32_t>(slot->totalDuration()) : -1;
}

int32_t rvn_state_downloaded_duration(void*, const char* playUrl) {
    ChannelStateSlot* slot = FindUsedSlot(playUrl);
    return slot != nullptr ? static_cast<int32_t>(slot->downloadedDuration()) : -1;
}

double rvn_state_downloaded_percent(void*, const char* playUrl) {
    ChannelStateSlot* slot = FindUsedSlot(playUrl);
    return slot != nullptr ? slot->downloadedPercent() : -1.0;
}

int32_t rvn_state_urgent_receive_speed(void*, const char* playUrl) {
    ChannelStateSlot* slot = FindUsedSlot(playUrl);
    return slot != nullptr ? static_cast<int32_t>(slot->urgentReceiveSpeed()) : -1;
}

int32_t rvn_state_last_receive_speed(void*, const char* playUrl) {
    ChannelStateSlot* slot = FindUsedSlot(playUrl);
    return slot != nullptr ? static_cast<int32_t>(slot->lastReceiveSpeed()) : -1;
}

}  // extern "C"
