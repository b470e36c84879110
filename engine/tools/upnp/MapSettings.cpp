#include "engine/tools/upnp/MapSettings.h"

#include "engine/core/common/GlobalConfigure.h"

namespace tools::upnp {

namespace {

using core::common::GlobalConfigure;

template <typename Read>
void ReadSetting(const GlobalConfigure& configure, const char* key, Read read) {
    if (configure.isMember(key)) read(configure.find(key));
}

uint16_t AsPort(const json::Value& value, uint16_t fallback) {
    const auto port = value.asInt();
    return port > 0 && port <= 0xFFFF ? static_cast<uint16_t>(port) : fallback;
}

}  // namespace

MapSettings MapSettings::FromConfigure() {
    MapSettings settings;
    const GlobalConfigure* configure = GlobalConfigure::Instance();
    if (configure == nullptr) return settings;
    ReadSetting(*configure, kEnabledKey, [&](const auto& value) { settings.enabled = value.asBool(); });
    ReadSetting(*configure, kUpnpEnabledKey, [&](const auto& value) { settings.upnpEnabled = value.asBool(); });
    ReadSetting(*configure, kNatPmpEnabledKey, [&](const auto& value) { settings.natPmpEnabled = value.asBool(); });
    ReadSetting(*configure, kSsdpAddressKey, [&](const auto& value) { settings.ssdpAddress = value.asString(); });
    ReadSetting(*configure, kSsdpPortKey,
                [&](const auto& value) { settings.ssdpPort = AsPort(value, settings.ssdpPort); });
    ReadSetting(*configure, kGatewayKey, [&](const auto& value) { settings.gateway = value.asString(); });
    ReadSetting(*configure, kNatPmpPortKey,
                [&](const auto& value) { settings.natPmpPort = AsPort(value, settings.natPmpPort); });
    ReadSetting(*configure, kHttpTimeoutKey, [&](const auto& value) {
        if (value.asInt() > 0) settings.httpTimeoutMs = value.asInt();
    });
    return settings;
}

}  // namespace tools::upnp
