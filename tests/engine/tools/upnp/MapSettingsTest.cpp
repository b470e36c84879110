#include <gtest/gtest.h>

#include "engine/core/common/GlobalConfigure.h"
#include "engine/core/json/Json.h"
#include "engine/tools/upnp/MapSettings.h"

namespace tools::upnp {
namespace {

using core::common::GlobalConfigure;

TEST(MapSettings, StartUpParametersTurnMappingOnAndNameTheGateway) {
    ASSERT_TRUE(GlobalConfigure::Create());
    const MapSettings defaults = MapSettings::FromConfigure();
    EXPECT_FALSE(defaults.enabled);
    EXPECT_EQ(defaults.ssdpAddress, "127.0.0.1");
    EXPECT_TRUE(defaults.gateway.empty());

    json::Value parameters;
    ASSERT_TRUE(json::parse(parameters, R"({"tools.upnp.enabled": true, "tools.upnp.ssdpAddress": "239.255.255.250",
        "tools.upnp.ssdpPort": 1901, "tools.upnp.gateway": "10.1.2.3", "tools.upnp.natPmpPort": 70000,
        "tools.upnp.upnpEnabled": false, "tools.upnp.httpTimeoutMs": 2500})"));
    *GlobalConfigure::Instance() = parameters;
    const MapSettings settings = MapSettings::FromConfigure();
    GlobalConfigure::Destroy();

    EXPECT_TRUE(settings.enabled);
    EXPECT_FALSE(settings.upnpEnabled);
    EXPECT_TRUE(settings.natPmpEnabled);
    EXPECT_EQ(settings.ssdpAddress, "239.255.255.250");
    EXPECT_EQ(settings.ssdpPort, 1901);
    EXPECT_EQ(settings.gateway, "10.1.2.3");
    EXPECT_EQ(settings.natPmpPort, 5351) << "a port out of range keeps the default";
    EXPECT_EQ(settings.httpTimeoutMs, 2500);
}

}  // namespace
}  // namespace tools::upnp
