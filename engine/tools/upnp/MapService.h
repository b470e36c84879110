#pragma once
#include <memory>

#include "engine/tools/upnp/MapSettings.h"

namespace boost::asio {
class io_context;
}

namespace tools::upnp {

class MapEventListener;
class MapInfo;
class MapServiceAdpter;

// Opens a port on the home router: UPnP first, NAT-PMP when no UPnP gateway
// answers. Results arrive later through the listener, on the engine thread.
// Releasing the service stops it as stop() does. Engine thread only.
class MapService : public std::enable_shared_from_this<MapService> {
public:
    // Settings from the engine's start-up parameters.
    MapService(boost::asio::io_context& ioService, MapEventListener* listener);
    MapService(boost::asio::io_context& ioService, MapEventListener* listener, const MapSettings& settings);
    virtual ~MapService();
    MapService(const MapService&) = delete;
    MapService& operator=(const MapService&) = delete;

    // Returns at once. With port mapping turned off the listener hears a
    // failure with result MapInfo::kResultDisabled; retrying is pointless.
    void map(const MapInfo& request);
    // Final: nothing reaches the listener afterwards.
    void stop();

    bool enabled() const { return settings_.enabled; }

private:
    MapSettings settings_;
    std::shared_ptr<MapServiceAdpter> adapter_;
};

}  // namespace tools::upnp
