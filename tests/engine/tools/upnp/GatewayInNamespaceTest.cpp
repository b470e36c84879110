#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "engine/tools/upnp/MapEventListener.h"
#include "engine/tools/upnp/MapInfo.h"
#include "engine/tools/upnp/MapService.h"
#include "tests/support/EngineLoop.h"

namespace tools::upnp {
namespace {

// What upnpc lists of the gateway's mappings, line by line, each line
// prefixed so the script can tell the two listings apart.
void PrintGatewayListing(const char* when) {
    FILE* listing = popen("upnpc -l 2>&1", "r");
    if (listing == nullptr) return;
    char line[512];
    while (fgets(line, sizeof(line), listing) != nullptr) std::cout << "listing " << when << ": " << line;
    pclose(listing);
}

// Maps a port through a real gateway, and removes the mapping at stop. Only
// the netns-port-mapping script runs it, inside the client namespace it
// made, with the gateway daemon in the namespace next door; elsewhere there
// is no gateway to ask. The script reads the two listings it prints.
TEST(GatewayInNamespace, MapsTheSharePort) {
    const char* mode = std::getenv("WN_UPNP_NETNS_MODE");
    const char* port = std::getenv("WN_UPNP_NETNS_PORT");
    if (mode == nullptr || port == nullptr) GTEST_SKIP() << "runs inside the namespaces of netns-port-mapping";
    const bool natPmpOnly = std::string(mode) == "natpmp";

    MapSettings settings;
    settings.enabled = true;
    settings.upnpEnabled = !natPmpOnly;
    settings.ssdpAddress = "239.255.255.250";  // the namespace's own link
    settings.searchIntervalMs = 500;
    settings.searchCount = 6;
    settings.natPmpRetryMs = 500;
    settings.natPmpRetries = 6;

    struct Listener : MapEventListener {
        void onMapResult(const MapInfo& info, bool success) override {
            result = info;
            mapped = success;
            done = true;
        }
        MapInfo result;
        bool mapped = false;
        bool done = false;
    } listener;

    testsupport::EngineLoop loop;
    auto service = std::make_shared<MapService>(loop.context(), &listener, settings);
    MapInfo request;
    request.internalPort = static_cast<uint16_t>(std::atoi(port));
    request.externalPort = request.internalPort;
    service->map(request);
    ASSERT_TRUE(loop.runUntil([&] { return listener.done; }, 30.0));
    PrintGatewayListing("mapped");
    service->stop();
    PrintGatewayListing("stopped");

    const MapInfo& result = listener.result;
    std::cout << "mapped(" << listener.mapped << ") result(" << result.result << ") " << result.description << " "
              << result.protocol << " " << result.internalClient << ":" << result.internalPort << " -> "
              << result.externalAddress << ":" << result.externalPort << " device(" << result.deviceName << ")\n";
    ASSERT_TRUE(listener.mapped);
    EXPECT_EQ(result.description, natPmpOnly ? MapInfo::kNatPmpTag : MapInfo::kUpnpTag);
    EXPECT_EQ(result.externalPort, request.internalPort);
    EXPECT_FALSE(result.externalAddress.empty());
}

}  // namespace
}  // namespace tools::upnp
