#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "engine/core/common/Singleton.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/ChannelStateSlot.h"

namespace core::supernode {

class Context;

// The engine's process-wide settings: filled once from the start-up
// configuration, changed by a few entry points (network type, proxy, the
// control route, the P2P selector), read by channels, pools and tools. Runs
// on the engine thread, except the channel slots, which application threads
// read through the state entry points.
class Enviroment : public common::Singleton<Enviroment> {
public:
    static constexpr int kChannelSlotCount = 20;
    static constexpr size_t kKeyDataCapacity = 3;

    // Service keys: the default host of each service endpoint, used as is
    // unless the root domain's host set maps it. All point at loopback; a
    // deployment names its hosts through "core.envoriment.hostSets".
    static constexpr const char* kLogHost = "127.0.0.1:7101";
    static constexpr const char* kSelectorHost = "127.0.0.1:7102";
    static constexpr const char* kStatisticsHost = "127.0.0.1:7103";
    static constexpr const char* kTrackerHost = "127.0.0.1:7104";
    static constexpr const char* kPlayLogHost = "127.0.0.1:7105";
    static constexpr const char* kLegacyHost = "127.0.0.1:7106";
    static constexpr const char* kPlatformApiHost = "127.0.0.1:7107";
    static constexpr const char* kLiveSchedulerHost = "127.0.0.1:7108";
    static constexpr const char* kSchedulerHost = "127.0.0.1:7109";
    static constexpr const char* kSchedulerHostSecondDomain = "127.0.0.1:7110";
    static constexpr const char* kCollectorHost = "127.0.0.1:7111";
    static constexpr const char* kAdHost = "127.0.0.1:7112";

    // The service hosts the engine talks to that a start-up name can move,
    // so that engines on one machine (tests among them) each have their own.
    struct ServiceHostName {
        const char* startupName;
        const char* configKey;
        const char* serviceKey;  // also the default host
        const char* meaning;
    };
    static const ServiceHostName kServiceHostNames[4];

    // 19 characters, the same for every request.
    static constexpr const char* kDefaultDownloadMetaSecret = "zt-rvn-offline-2015";

    Enviroment();
    virtual ~Enviroment();
    Enviroment(const Enviroment&) = delete;
    Enviroment& operator=(const Enviroment&) = delete;

    // Fills the fields from the start-up configuration ("core.envoriment.*").
    void Load(const json::Value& config);
    // Stores the proxy when its host is usable, else clears it.
    void SetGlobalProxyUrl(const std::string& url);
    bool IsBuiltinAppId() const;
    bool IsNetworkNone() const;
    bool IsMobileNetwork() const;
    // 0 none, 1 ethernet, 2 mobile, 3 wifi, 4..6 mobile kinds, 7 other.
    void SetNetworkType(int type);
    // A play URL's app_id, app_version, app_channel, hwtype and ostype.
    void ApplyAppParams(const std::map<std::string, std::string>& query);
    // Exchanges the client geo and address with a channel's context.
    void SyncClientGeo(Context& context);
    void ToJson(json::Value& out) const;
    std::string GetServiceHost(const std::string& key) const;

    // The key-data cache: what the application handed in for a key.
    void SetKeyData(const std::string& key, const std::string& data);
    bool GetKeyData(const std::string& key, std::string& data) const;
    void RemoveKeyData(const std::string& key);

    // The slot index of the channel, or -1 when all slots are taken.
    int AcquireChannelSlot(const std::string& channelId);
    bool ReleaseChannelSlot(const std::string& channelId);
    ChannelStateSlot* GetChannelSlot(int index);
    ChannelStateSlot* FindChannelSlot(const std::string& channelId);
    // Thread-safe: application threads look a playing URL's figures up.
    ChannelStateSlot* FindChannelSlotByUrl(const std::string& playUrl);

    std::string GetLocalIps(const std::string& separator) const;
    std::string GetHardwareAddresses() const;
    void Clear();

    // What the start-up configuration says: filled by Load, read from then
    // on. A play URL's app parameters may still fill in the app's identity
    // and the device (ApplyAppParams).
    struct Settings {
        bool debug = false;
        bool rtlStreamEnabled = false;
        int32_t appIdNumber = 1;
        std::string dataDirectory;
        std::string externalAppId = "1";
        std::string externalAppVersion;
        std::string externalAppChannel;
        std::string externalAppPackageName;
        std::string moduleVersion;
        std::string moduleId;  // 32 lower-case hex digits
        std::string listenAddress;
        // Where the websocket share server listens; empty: listenAddress.
        std::string shareAddress;
        std::string deviceType;
        std::string osType;
        std::string rootDomain;
        // The P2P selector's host when the start-up text names one; it wins
        // over the host sets.
        std::string selectorHost;
        std::string defaultGslbExpect = "3";
        bool autoDownload = true;
        // Signs the offline downloads' meta requests; the service checks it.
        std::string downloadMetaSecret = kDefaultDownloadMetaSecret;
        bool trafficReport = true;
        bool playFrameStageReport = false;
        bool showZentoCks = false;
        bool verifyPiece = true;
        // service key -> host:port from the start-up names; wins over the
        // host sets, as selectorHost does.
        std::map<std::string, std::string> serviceHosts;
        // root domain -> service key -> host
        std::map<std::string, std::map<std::string, std::string>> hostSets;
    };

    const Settings& GetSettings() const { return settings_; }
    int32_t NetworkType() const { return networkType_; }
    const std::string& GlobalProxyUrl() const { return globalProxyUrl_; }
    // The client as the scheduler last saw it (see SyncClientGeo).
    const std::string& ClientGeo() const { return clientGeo_; }  // country.province.city.isp
    const std::string& ClientGeoName() const { return clientGeoName_; }
    const std::string& ClientIp() const { return clientIp_; }
    size_t KeyDataCount() const { return keyDataCache_.size(); }

    // Settings the selector, the control route and the local server change
    // while the engine runs.
    bool CdnKeepAlive() const { return cdnKeepAlive_; }
    void SetCdnKeepAlive(bool value) { cdnKeepAlive_ = value; }
    uint16_t HlsServerPort() const { return hlsServerPort_; }  // the port the local HTTP server listens on
    void SetHlsServerPort(uint16_t value) { hlsServerPort_ = value; }
    int32_t LivePlayOffset() const { return livePlayOffset_; }
    void SetLivePlayOffset(int32_t value) { livePlayOffset_ = value; }
    int32_t SpecialPlayerTimeOffset() const { return specialPlayerTimeOffset_; }
    void SetSpecialPlayerTimeOffset(int32_t value) { specialPlayerTimeOffset_ = value; }
    int32_t SpecialPlayerTimeLimit() const { return specialPlayerTimeLimit_; }
    void SetSpecialPlayerTimeLimit(int32_t value) { specialPlayerTimeLimit_ = value; }
    double DownloadSpeedRatio() const { return downloadSpeedRatio_; }
    void SetDownloadSpeedRatio(double value) { downloadSpeedRatio_ = value; }
    int32_t DownloadParallelCount() const { return downloadParallelCount_; }
    void SetDownloadParallelCount(int32_t value) { downloadParallelCount_ = value; }
    int32_t DownloadSaveMetaStateInterval() const { return downloadSaveMetaStateInterval_; }
    void SetDownloadSaveMetaStateInterval(int32_t value) { downloadSaveMetaStateInterval_ = value; }
    bool LiveStorageMemoryOnly() const { return liveStorageMemoryOnly_; }  // taken by the next channel that opens
    void SetLiveStorageMemoryOnly(bool value) { liveStorageMemoryOnly_ = value; }
    bool VodStorageMemoryOnly() const { return vodStorageMemoryOnly_; }  // taken by the next channel that opens
    void SetVodStorageMemoryOnly(bool value) { vodStorageMemoryOnly_ = value; }
    bool P2pEnabled() const { return p2pEnabled_; }
    void SetP2pEnabled(bool value) { p2pEnabled_ = value; }
    bool P2pUploadEnabled() const { return p2pUploadEnabled_; }
    void SetP2pUploadEnabled(bool value) { p2pUploadEnabled_ = value; }
    const std::string& DefaultGslbTss() const { return defaultGslbTss_; }
    void SetDefaultGslbTss(const std::string& value) { defaultGslbTss_ = value; }
    const std::string& DefaultGslbM3v() const { return defaultGslbM3v_; }
    void SetDefaultGslbM3v(const std::string& value) { defaultGslbM3v_ = value; }
    bool ProtocolCdnDisabled() const { return protocolCdnDisabled_; }
    void SetProtocolCdnDisabled(bool value) { protocolCdnDisabled_ = value; }
    bool ProtocolRtmfpDisabled() const { return protocolRtmfpDisabled_; }
    void SetProtocolRtmfpDisabled(bool value) { protocolRtmfpDisabled_ = value; }
    bool ProtocolWebsocketDisabled() const { return protocolWebsocketDisabled_; }
    void SetProtocolWebsocketDisabled(bool value) { protocolWebsocketDisabled_ = value; }
    bool ProtocolWebrtcDisabled() const { return protocolWebrtcDisabled_; }
    void SetProtocolWebrtcDisabled(bool value) { protocolWebrtcDisabled_ = value; }
    // Extra parameters for every channel's context and media requests.
    const json::Value& CustomContextParams() const { return customContextParams_; }
    void SetCustomContextParams(const json::Value& value) { customContextParams_ = value; }
    const json::Value& CustomMediaParams() const { return customMediaParams_; }
    void SetCustomMediaParams(const json::Value& value) { customMediaParams_ = value; }

private:
    void LoadFields(const json::Value& config);
    void ApplyAppIdRules(const json::Value& config);
    void BuildHostSets(const json::Value& config);
    ChannelStateSlot* FindSlotLocked(const std::string& channelId);

    friend struct EnviromentTestAccess;

    Settings settings_;
    int32_t networkType_ = 1;
    std::string globalProxyUrl_;
    std::string clientGeo_;
    std::string clientGeoName_;
    std::string clientIp_;
    struct KeyData {
        int64_t time = 0;       // engine microseconds when stored
        uint64_t sequence = 0;  // orders entries stored within one microsecond
        std::string data;
    };
    std::map<std::string, KeyData> keyDataCache_;

    bool cdnKeepAlive_ = true;
    uint16_t hlsServerPort_ = 0;
    int32_t livePlayOffset_ = 120;
    int32_t specialPlayerTimeOffset_ = 0;
    int32_t specialPlayerTimeLimit_ = 0;
    double downloadSpeedRatio_ = -1.0;
    int32_t downloadParallelCount_ = 0;
    int32_t downloadSaveMetaStateInterval_ = 30;
    bool liveStorageMemoryOnly_ = false;
    bool vodStorageMemoryOnly_ = false;
    bool p2pEnabled_ = true;
    bool p2pUploadEnabled_ = true;
    std::string defaultGslbTss_ = "tvts";
    std::string defaultGslbM3v_ = "1";
    bool protocolCdnDisabled_ = false;
    bool protocolRtmfpDisabled_ = false;
    bool protocolWebsocketDisabled_ = false;
    bool protocolWebrtcDisabled_ = false;
    json::Value customContextParams_;
    json::Value customMediaParams_;
    uint64_t keyDataSequence_ = 0;
    mutable std::mutex slotLock_;
    ChannelStateSlot channelSlots_[kChannelSlotCount];
};

}  // namespace core::supernode
