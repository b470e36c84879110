// How the main service turns the start-up text into configuration keys.
#include <fstream>
#include <optional>
#include <vector>

#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/MainService.h"
#include "engine/tools/upnp/MapSettings.h"
#include "platform/foundation/Numbers.h"

namespace core::entrance {

namespace {

// The start-up table pairs an option name with a configuration key; ApplyPartnerOptions reuses the
// type with a root domain in key.
struct StartupName {
    const char* name;
    const char* key;
};

// Applied top to bottom, so "root_domain" overrides the partner options.
const StartupName kStartupNames[] = {
    {"log_file", "log.file"},
    {"log_level", "log.level"},
    {"log_type", "log.type"},
    {"log_tag", "log.tag"},
    {"log_backup_mode", "log.backupMode"},
    {"log_time_capacity", "log.timeCapacity"},
    {"log_size_capacity", "log.sizeCapacity"},
    {"data_dir", "core.data.directory"},
    {"media_dir", "core.data.mediaDirectory"},
    {"download_dir", "core.data.downloadDirectory"},
    {"download_meta_secret", "core.envoriment.downloadMetaSecret"},
    {"mmdsize", "core.storage.maxMemoryDataSize"},
    {"address", "core.envoriment.listenAddress"},
    {"share_address", "core.envoriment.shareAddress"},
    {"upnp", tools::upnp::MapSettings::kEnabledKey},
    {"upnp_ssdp_address", tools::upnp::MapSettings::kSsdpAddressKey},
    {"upnp_gateway", tools::upnp::MapSettings::kGatewayKey},
    {"hwtype", "core.envoriment.deviceType"},
    {"ostype", "core.envoriment.osType"},
    {"proxy", "core.envoriment.globalProxyUrl"},
    {"tss", "core.envoriment.defaultGslbTss"},
    {"m3v", "core.envoriment.defaultGslbM3v"},
    {"expect", "core.envoriment.defaultGslbExpect"},
    {"app_id", "core.envoriment.externalAppId"},
    {"lsmonly", "core.envoriment.liveStorageMemoryOnly"},
    {"vsmonly", "core.envoriment.vodStorageMemoryOnly"},
    {"cdn_keepalive", "core.envoriment.cdnKeepAlive"},
    {"app_version", "core.envoriment.externalAppVersion"},
    {"app_channel", "core.envoriment.externalAppChannel"},
    {"enable_rtl_stream", "core.envoriment.rtlStreamEnabled"},
    {"disable_rtmfp", "core.envoriment.protocolRtmfpDisabled"},
    {"disable_websocket", "core.envoriment.protocolWebsocketDisabled"},
    {"disable_webrtc", "core.envoriment.protocolWebrtcDisabled"},
    {"download_parallel_count", "core.envoriment.downloadParallelCount"},
    {"download_save_meta_interval", "core.envoriment.downloadSaveMetaStateInterval"},
    {"auto_download", "core.envoriment.autoDownload"},
    {"traffic_report", "core.envoriment.trafficReport"},
    {"play_frame_stage_report", "core.envoriment.playFrameStageReport"},
    {"channel_max_count", "logic.channel.channelCapacity"},
    {"channel_default_multi", "logic.channel.defaultMultiMode"},
    {"uuid", "core.uuid"},
    {"sdk", "core.sdk"},
    {"auto_active", "core.entrance.hlsServer.autoActive"},
    {"root_domain", "core.envoriment.rootDomain"},
    {"selector_host", "core.envoriment.selectorHost"},
    {"dcache_enabled", "core.data.cacheEnabled"},
    {"dcache_dir", "core.data.cacheDirectory"},
    {"dcache_capacity", "core.data.cacheDataCapacity"},
    {"dcache_maxcount", "core.data.cacheMaxItemCount"},
    {"dcache_maxtime", "core.data.cacheMaxReserveTime"},
    {"show_zento_cks", "core.envoriment.showZentoCks"},
    {"verify_piece", "core.envoriment.verifyPiece"},
};

// Shared by the start-up text and the file's line, so both are split by the same rules.
void SplitPairs(const std::string& text, std::map<std::string, std::string>& pairs) {
    common::ParseKeyValues(text, pairs, "&", "=", true, true, true);
}

// The wanted port: "port", else "http_port", else 0. A value that is not a
// port gives a problem text and 0, never a number read from part of it.
std::string ReadPort(const std::map<std::string, std::string>& pairs, int32_t& port) {
    // Set first, so a missing or refused value leaves 0 and not the caller's old number.
    port = 0;
    auto found = pairs.find("port");
    // Looked up when "port" is absent, not when it is bad: "port=abc&http_port=80" is a problem
    // and does not fall back to 80.
    if (found == pairs.end()) found = pairs.find("http_port");
    if (found == pairs.end()) return {};
    // The optional separates "not a port" from a real 0. "port=70000" does not fit and ends in the
    // problem text, which names the option that was used.
    const std::optional<uint16_t> number = foundation::portFromText(found->second);
    // The value as received, decoded bytes a terminal cannot show included.
    if (!number)
        return "bad " + found->first + "=" + common::Printable(found->second) +
               ": a port is a whole number from 0 to 65535";
    port = *number;
    return {};
}

}  // namespace

// ParseParams writes into the same map, so an option in the start-up text replaces a value stored
// here earlier under its key.
void MainService::SetParam(const std::string& key, const json::Value& value) { params_[key] = value; }

// Takes the same path as ParseParams but drops the port and leaves params_ and startupProblem_
// alone. It does read the start-up file again, which refreshes localParams_.
std::string MainService::StartupTextProblem(const std::string& startupText) {
    int32_t port = 0;
    return ReadPort(ReadPairs(startupText), port);
}

// Merges first and decodes last, so values from the text and from the file are treated alike.
// Decoding after the split keeps an encoded separator inside its value: "data_dir=a%26b" yields
// "a&b", not two pairs. Names are not decoded here.
MainService::PairMap MainService::ReadPairs(const std::string& startupText) {
    PairMap pairs;
    SplitPairs(startupText, pairs);
    ReadStartupFile(pairs);
    for (auto& [name, value] : pairs) value = common::UrlDecode(value);
    return pairs;
}

void MainService::ParseParams(const std::string& startupText) {
    const PairMap pairs = ReadPairs(startupText);
    int32_t portNumber = 0;
    // A bad port does not end the parsing: the text is kept in startupProblem_ and the remaining
    // options are still stored, with 0 as the port.
    startupProblem_ = ReadPort(pairs, portNumber);

    ApplyPartnerOptions(pairs);
    // Writes when the option is present, so a key without one keeps what SetParam stored. Values
    // go in as strings, whatever their key means.
    const auto apply = [&](const char* name, const char* key) {
        const auto found = pairs.find(name);
        if (found != pairs.end()) params_[key] = found->second;
    };
    for (const StartupName& row : kStartupNames) apply(row.name, row.key);
    for (const auto& host : supernode::Enviroment::kServiceHostNames) apply(host.startupName, host.configKey);
    // Stored as a number and without a condition: with no port option it becomes 0, even over a
    // port set through SetParam.
    params_["core.entrance.hlsServer.port"] = portNumber;
}

// The file's first line, when there is one, wins over the start-up text.
void MainService::ReadStartupFile(PairMap& pairs) {
    // Cleared before the file is opened, so a file that has since gone leaves no line from an
    // earlier read.
    localParams_.clear();
    std::ifstream file(startupFile, std::ios::binary);
    if (!file) return;
    // At most 102399 bytes are read, so a longer first line is cut there.
    std::string buffer(kStartupFileBufferSize - 1, '\0');
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // A file shorter than the buffer makes read fail at its end; gcount still gives the bytes that
    // arrived, and the unused zero bytes are cut off.
    buffer.resize(static_cast<size_t>(file.gcount()));
    const size_t lineEnd = buffer.find('\n');
    if (lineEnd != std::string::npos) buffer.resize(lineEnd + 1);
    common::Trim(buffer);
    localParams_ = buffer;
    if (localParams_.empty()) return;
    // Split into a map of its own and then assigned name by name, so the override does not depend
    // on how the parser treats a name already present. Text "port=80&log_level=1" with file line
    // "port=90" gives port 90 and keeps log_level 1.
    PairMap filePairs;
    SplitPairs(localParams_, filePairs);
    for (const auto& [name, value] : filePairs) pairs[name] = value;
}

// The last option present decides, and just the value "1" selects a domain. partner_a=1 alone
// gives partner-a.test; both set to 1 give partner-b.test; partner_a=1 with partner_b=0 selects
// none.
void MainService::ApplyPartnerOptions(const PairMap& pairs) {
    const StartupName partners[] = {{kPartnerOptionA, kPartnerDomainA}, {kPartnerOptionB, kPartnerDomainB}};
    const char* domain = nullptr;
    for (const StartupName& partner : partners) {
        const auto found = pairs.find(partner.name);
        if (found != pairs.end()) domain = found->second == "1" ? partner.key : nullptr;
    }
    // Without a selected domain the key is left untouched, so a root domain stored earlier stays.
    if (domain != nullptr) params_["core.envoriment.rootDomain"] = domain;
}

}  // namespace core::entrance
