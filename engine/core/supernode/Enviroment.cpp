#include "engine/core/supernode/Enviroment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <tuple>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/MD5.h"
#include "engine/core/common/NetworkHelper.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/System.h"
#include "engine/core/common/TimeFormat.h"
#include "engine/core/common/UrlParser.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/EngineVersion.h"

namespace core::supernode {

namespace {

using namespace core::common::log_names;

namespace {

constexpr LogScope kEnviromentLog{"core::supernode::Enviroment"};

}  // namespace

constexpr const char* kPackageNameKey = "core.envoriment.externalAppPackageName";
constexpr const char* kLiveMemoryOnlyKey = "core.envoriment.liveStorageMemoryOnly";
constexpr const char* kVodMemoryOnlyKey = "core.envoriment.vodStorageMemoryOnly";
constexpr const char* kProxyKey = "core.envoriment.globalProxyUrl";
constexpr const char* kHostSetsKey = "core.envoriment.hostSets";
constexpr const char* kDataDirectoryKey = "core.data.directory";
// The local server serves only this device unless a setting names another
// address.
constexpr const char* kDefaultListenAddress = "127.0.0.1";
constexpr unsigned kRefusedProxyPort = 65535;

bool isBuiltinId(int id) {
    return id == 1 || id == 2 || id == 9 || id == 11 || id == 12 || id == 19 || id == 103300 ||
           (id >= 2000 && id <= 2999);
}

template <typename T, typename Read>
void readIfPresent(const json::Value& config, const char* key, T& field, Read read) {
    if (config.isMember(key)) field = read(config.find(key));
}

// A proxy URL may carry "user:password@": never show the password.
std::string withoutPassword(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t authorityStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t authorityEnd = url.find('/', authorityStart);
    const size_t at = url.rfind('@', authorityEnd == std::string::npos ? url.size() : authorityEnd);
    if (at == std::string::npos || at < authorityStart) return url;
    const size_t colon = url.find(':', authorityStart);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

const std::string& valueOf(const std::map<std::string, std::string>& query, const char* key) {
    static const std::string empty;
    const auto found = query.find(key);
    return found == query.end() ? empty : found->second;
}

}  // namespace

Enviroment::Enviroment() : customContextParams_(json::objectValue), customMediaParams_(json::objectValue) {
    settings_.moduleVersion =
        common::FormatString("RVN-%d.%d.%d", kEngineVersionMajor, kEngineVersionMinor, kEngineVersionPatch);
    const unsigned first = static_cast<unsigned>(rand()) * static_cast<unsigned>(rand());
    const unsigned second = static_cast<unsigned>(rand()) * static_cast<unsigned>(rand());
    const unsigned third = static_cast<unsigned>(rand()) * static_cast<unsigned>(rand());
    settings_.moduleId =
        common::FormatString("%08x%08x%08x%08x", first, second, third, static_cast<unsigned>(time(nullptr)));
    settings_.externalAppPackageName = common::System::GetCurrentProcessName();
}

Enviroment::~Enviroment() = default;

const Enviroment::ServiceHostName Enviroment::kServiceHostNames[4] = {
    {"log_host", "core.envoriment.logHost", kLogHost, "host:port of the remote-support websocket service"},
    {"stat_host", "core.envoriment.statisticsHost", kStatisticsHost, "host:port the channel reports go to"},
    {"live_scheduler_host", "core.envoriment.liveSchedulerHost", kLiveSchedulerHost,
     "host:port of the live sample scheduler"},
    {"scheduler_host", "core.envoriment.schedulerHost", kSchedulerHost,
     "host:port of the stream scheduler (P2P selector, speed test, recommendations)"},
};

void Enviroment::Load(const json::Value& config) {
    settings_.externalAppPackageName = config.isMember(kPackageNameKey) ? config.find(kPackageNameKey).asString()
                                                                        : common::System::GetCurrentProcessName();
    LoadFields(config);
    if (settings_.externalAppId.empty() || settings_.externalAppId == "0") settings_.externalAppId = "1";
    settings_.appIdNumber = common::ToInt(settings_.externalAppId, 1);
    ApplyAppIdRules(config);
    if (settings_.listenAddress.empty()) settings_.listenAddress = kDefaultListenAddress;
    settings_.dataDirectory = config.find(kDataDirectoryKey).asString();
    BuildHostSets(config);
    settings_.serviceHosts.clear();
    for (const ServiceHostName& name : kServiceHostNames) {
        const std::string host = config.find(name.configKey).asString();
        if (!host.empty()) settings_.serviceHosts[name.serviceKey] = host;
    }
    std::lock_guard<std::mutex> guard(slotLock_);
    for (ChannelStateSlot& slot : channelSlots_) slot.Clear();
}

void Enviroment::LoadFields(const json::Value& config) {
    const auto asBool = [](const json::Value& v) { return v.asBool(); };
    const auto asInt = [](const json::Value& v) { return v.asInt(); };
    const auto asString = [](const json::Value& v) { return v.asString(); };
    const std::pair<const char*, bool*> bools[] = {
        {"core.envoriment.rtlStreamEnabled", &settings_.rtlStreamEnabled},
        {kLiveMemoryOnlyKey, &liveStorageMemoryOnly_},
        {kVodMemoryOnlyKey, &vodStorageMemoryOnly_},
        {"core.envoriment.cdnKeepAlive", &cdnKeepAlive_},
        {"core.envoriment.autoDownload", &settings_.autoDownload},
        {"core.envoriment.trafficReport", &settings_.trafficReport},
        {"core.envoriment.playFrameStageReport", &settings_.playFrameStageReport},
        {"core.envoriment.protocolRtmfpDisabled", &protocolRtmfpDisabled_},
        {"core.envoriment.protocolWebsocketDisabled", &protocolWebsocketDisabled_},
        {"core.envoriment.protocolWebrtcDisabled", &protocolWebrtcDisabled_},
        {"core.envoriment.showZentoCks", &settings_.showZentoCks},
        {"core.envoriment.verifyPiece", &settings_.verifyPiece},
    };
    const std::pair<const char*, int32_t*> ints[] = {
        {"core.envoriment.specialPlayerTimeOffset", &specialPlayerTimeOffset_},
        {"core.envoriment.specialPlayerTimeLimit", &specialPlayerTimeLimit_},
        {"core.envoriment.downloadParallelCount", &downloadParallelCount_},
        {"core.envoriment.downloadSaveMetaStateInterval", &downloadSaveMetaStateInterval_},
    };
    const std::pair<const char*, std::string*> strings[] = {
        {"core.envoriment.externalAppId", &settings_.externalAppId},
        {"core.envoriment.externalAppVersion", &settings_.externalAppVersion},
        {"core.envoriment.externalAppChannel", &settings_.externalAppChannel},
        {"core.envoriment.listenAddress", &settings_.listenAddress},
        {"core.envoriment.shareAddress", &settings_.shareAddress},
        {"core.envoriment.deviceType", &settings_.deviceType},
        {"core.envoriment.osType", &settings_.osType},
        {"core.envoriment.rootDomain", &settings_.rootDomain},
        {"core.envoriment.selectorHost", &settings_.selectorHost},
        {"core.envoriment.defaultGslbTss", &defaultGslbTss_},
        {"core.envoriment.defaultGslbM3v", &defaultGslbM3v_},
        {"core.envoriment.defaultGslbExpect", &settings_.defaultGslbExpect},
        {"core.envoriment.downloadMetaSecret", &settings_.downloadMetaSecret},
    };
    for (const auto& [key, field] : bools) readIfPresent(config, key, *field, asBool);
    for (const auto& [key, field] : ints) readIfPresent(config, key, *field, asInt);
    for (const auto& [key, field] : strings) readIfPresent(config, key, *field, asString);
    if (config.isMember(kProxyKey)) SetGlobalProxyUrl(config.find(kProxyKey).asString());
}

void Enviroment::ApplyAppIdRules(const json::Value& config) {
    const int id = settings_.appIdNumber;
    if (!config.isMember(kLiveMemoryOnlyKey)) liveStorageMemoryOnly_ = isBuiltinId(id) || id == 1000;
    if (!config.isMember(kVodMemoryOnlyKey)) vodStorageMemoryOnly_ = isBuiltinId(id);
}

void Enviroment::BuildHostSets(const json::Value& config) {
    settings_.hostSets.clear();
    const char* const allKeys[] = {
        kLogHost,       kSelectorHost,    kStatisticsHost,    kTrackerHost,   kPlayLogHost,
        kLegacyHost,    kPlatformApiHost, kLiveSchedulerHost, kSchedulerHost, kSchedulerHostSecondDomain,
        kCollectorHost, kAdHost};
    // The partner networks' hosts, on loopback addresses of their own.
    for (const char* key : allKeys) {
        const std::string port = std::string(key).substr(std::string(key).find(':'));
        settings_.hostSets["partner-a.test"][key] = "127.0.0.2" + port;
        settings_.hostSets["partner-b.test"][key] = "127.0.0.3" + port;
    }
    settings_.hostSets["partner-c.test"][kCollectorHost] = "127.0.0.4:7111";
    settings_.hostSets["partner-c.test"][kAdHost] = "127.0.0.4:7112";
    settings_.hostSets["hk"][kCollectorHost] = "127.0.0.5:7111";

    // Deployments name their own hosts: {"<root domain>": {"<key>": "<host>"}}.
    const json::Value& configured = config.find(kHostSetsKey);
    for (const std::string& domain : configured.getMemberNames()) {
        const json::Value& set = configured.find(domain);
        for (const std::string& key : set.getMemberNames()) {
            settings_.hostSets[domain][key] = set.find(key).asString();
        }
    }
}

void Enviroment::SetGlobalProxyUrl(const std::string& url) {
    std::string scheme, host, directory, path;
    unsigned port = 0;
    common::ParseUrl(url, scheme, host, port, directory, path);
    const std::string shown = withoutPassword(url);
    if (!host.empty() && host != "localhost" && port != kRefusedProxyPort) {
        globalProxyUrl_ = url;
        kEnviromentLog(kLogInfo, "Set global proxy to url(%s), host(%s), port(%u)", shown.c_str(), host.c_str(), port);
        return;
    }
    globalProxyUrl_.clear();
    kEnviromentLog(kLogWarning, "Set global proxy url but invalid(%s), clean", shown.c_str());
}

bool Enviroment::IsBuiltinAppId() const { return isBuiltinId(settings_.appIdNumber); }

bool Enviroment::IsNetworkNone() const { return networkType_ == 0; }

bool Enviroment::IsMobileNetwork() const {
    return networkType_ == 2 || networkType_ == 4 || networkType_ == 5 || networkType_ == 6;
}

void Enviroment::SetNetworkType(int type) {
    if (type < 0 || type > 7) return;
    networkType_ = type;
    p2pEnabled_ = !IsMobileNetwork();
}

void Enviroment::ApplyAppParams(const std::map<std::string, std::string>& query) {
    const std::pair<const char*, std::string*> replaced[] = {{"app_id", &settings_.externalAppId},
                                                             {"app_version", &settings_.externalAppVersion},
                                                             {"app_channel", &settings_.externalAppChannel}};
    for (const auto& [key, field] : replaced) {
        if (!valueOf(query, key).empty()) *field = valueOf(query, key);
    }
    if (settings_.deviceType.empty()) settings_.deviceType = valueOf(query, "hwtype");
    if (settings_.osType.empty()) settings_.osType = valueOf(query, "ostype");
}

void Enviroment::SyncClientGeo(Context& context) { context.ShareClientGeo(clientGeo_, clientGeoName_, clientIp_); }

void Enviroment::ToJson(json::Value& out) const {
    const std::pair<const char*, bool> bools[] = {
        {"debug", settings_.debug},
        {"p2pEnabled", p2pEnabled_},
        {"p2pUploadEnabled", p2pUploadEnabled_},
        {"rtlStreamEnabled", settings_.rtlStreamEnabled},
        {"liveStorageMemoryOnly", liveStorageMemoryOnly_},
        {"vodStorageMemoryOnly", vodStorageMemoryOnly_},
        {"cdnKeepAlive", cdnKeepAlive_},
        {"protocolCdnDisabled", protocolCdnDisabled_},
        {"protocolRtmfpDisabled", protocolRtmfpDisabled_},
        {"protocolWebsocketDisabled", protocolWebsocketDisabled_},
        {"protocolWebrtcDisabled", protocolWebrtcDisabled_},
    };
    const std::pair<const char*, std::string> strings[] = {
        {"externalAppId", settings_.externalAppId},
        {"externalAppVersion", settings_.externalAppVersion},
        {"externalAppChannel", settings_.externalAppChannel},
        {"externalAppPackageName", settings_.externalAppPackageName},
        {"moduleVersion", settings_.moduleVersion},
        {"moduleId", settings_.moduleId},
        {"listenAddress", settings_.listenAddress},
        {"clientGeo", clientGeo_},
        {"clientGeoName", clientGeoName_},
        {"clientIp", clientIp_},
        {"deviceType", settings_.deviceType},
        {"osType", settings_.osType},
        {"rootDomain", settings_.rootDomain},
        {"globalProxyUrl", withoutPassword(globalProxyUrl_)},
        {"defaultGslbTss", defaultGslbTss_},
        {"defaultGslbM3v", defaultGslbM3v_},
        {"defaultGslbExpect", settings_.defaultGslbExpect},
    };
    for (const auto& [key, value] : bools) out[key] = json::Value(value);
    for (const auto& [key, value] : strings) out[key] = json::Value(value);
    out["networkType"] = json::Value(networkType_);
    out["hlsServerPort"] = json::Value(static_cast<unsigned>(hlsServerPort_));
    out["livePlayOffset"] = json::Value(livePlayOffset_);
    out["specialPlayerTimeOffset"] = json::Value(specialPlayerTimeOffset_);
    out["specialPlayerTimeLimit"] = json::Value(specialPlayerTimeLimit_);
    out["downloadSpeedRatio"] = json::Value(downloadSpeedRatio_);
    out["customContextParams"] = customContextParams_;
    out["customMediaParams"] = customMediaParams_;
    out["keyDataCacheCount"] = json::Value(static_cast<unsigned>(KeyDataCount()));
}

std::string Enviroment::GetServiceHost(const std::string& key) const {
    if (key == kSelectorHost && !settings_.selectorHost.empty()) return settings_.selectorHost;
    if (const auto named = settings_.serviceHosts.find(key); named != settings_.serviceHosts.end())
        return named->second;
    if (settings_.rootDomain.empty()) return key;
    const auto set = settings_.hostSets.find(settings_.rootDomain);
    if (set == settings_.hostSets.end()) return key;
    const auto host = set->second.find(key);
    return host == set->second.end() ? key : host->second;
}

void Enviroment::SetKeyData(const std::string& key, const std::string& data) {
    // Room is made by dropping the entry stored longest ago.
    while (keyDataCache_.size() >= kKeyDataCapacity) {
        const auto oldest =
            std::min_element(keyDataCache_.begin(), keyDataCache_.end(), [](const auto& a, const auto& b) {
                return std::tie(a.second.time, a.second.sequence) < std::tie(b.second.time, b.second.sequence);
            });
        keyDataCache_.erase(oldest);
    }
    keyDataCache_[key] = KeyData{common::GetTickMicroseconds(), ++keyDataSequence_, data};
}

bool Enviroment::GetKeyData(const std::string& key, std::string& data) const {
    const auto found = keyDataCache_.find(key);
    if (found == keyDataCache_.end()) return false;
    data = found->second.data;
    return true;
}

void Enviroment::RemoveKeyData(const std::string& key) { keyDataCache_.erase(key); }

int Enviroment::AcquireChannelSlot(const std::string& channelId) {
    std::lock_guard<std::mutex> guard(slotLock_);
    for (int i = 0; i < kChannelSlotCount; ++i) {
        if (channelSlots_[i].inUse != 0) continue;
        ChannelStateSlot& slot = channelSlots_[i];
        slot.Clear();
        std::memcpy(slot.channelId, channelId.data(), std::min<size_t>(channelId.size(), ChannelStateSlot::kIdLength));
        slot.inUse = 1;
        return i;
    }
    // Every slot is taken: the channel plays without one rather than taking
    // over another channel's figures.
    return -1;
}

ChannelStateSlot* Enviroment::FindSlotLocked(const std::string& channelId) {
    for (ChannelStateSlot& slot : channelSlots_) {
        if (slot.inUse != 0 && std::strncmp(slot.channelId, channelId.c_str(), ChannelStateSlot::kIdLength) == 0) {
            return &slot;
        }
    }
    return nullptr;
}

bool Enviroment::ReleaseChannelSlot(const std::string& channelId) {
    std::lock_guard<std::mutex> guard(slotLock_);
    ChannelStateSlot* slot = FindSlotLocked(channelId);
    if (slot == nullptr) return false;
    slot->Clear();
    return true;
}

ChannelStateSlot* Enviroment::GetChannelSlot(int index) {
    if (index < 0 || index >= kChannelSlotCount) return nullptr;
    return &channelSlots_[index];
}

ChannelStateSlot* Enviroment::FindChannelSlot(const std::string& channelId) {
    if (channelId.size() < static_cast<size_t>(ChannelStateSlot::kIdLength)) return nullptr;
    std::lock_guard<std::mutex> guard(slotLock_);
    return FindSlotLocked(channelId);
}

ChannelStateSlot* Enviroment::FindChannelSlotByUrl(const std::string& playUrl) {
    return FindChannelSlot(common::MD5::HexString(playUrl, false));
}

std::string Enviroment::GetLocalIps(const std::string& separator) const {
    std::vector<common::NetworkInterface> interfaces;
    common::NetworkHelper::GetNetworkInterfaces(interfaces);
    std::string text;
    for (const common::NetworkInterface& entry : interfaces) {
        for (uint32_t address : entry.address) {
            const std::string ip = common::FormatIpAddress(address);
            if (ip.empty() || ip == "0.0.0.0") continue;
            if (!text.empty()) text += separator;
            text += ip;
        }
    }
    return text;
}

std::string Enviroment::GetHardwareAddresses() const {
    std::vector<common::NetworkInterface> interfaces;
    common::NetworkHelper::GetNetworkInterfaces(interfaces);
    std::set<uint32_t> seen;  // an interface with several addresses is listed once
    std::string text;
    for (const common::NetworkInterface& entry : interfaces) {
        const std::string& mac = entry.physicalAddress;
        if (mac.empty() || mac == "00-00-00-00-00-00" || !seen.insert(entry.index).second) continue;
        if (!text.empty()) text += ",";
        text += mac;
    }
    return text;
}

void Enviroment::Clear() {
    settings_.hostSets.clear();
    keyDataCache_.clear();
}

}  // namespace core::supernode
