#pragma once
#include <memory>

#include "engine/tools/upnp/MapEventListener.h"
#include "engine/tools/upnp/MapSettings.h"

namespace boost::asio {
class io_context;
}

namespace tools::upnp {

class MapInfo;
class NatPmpServiceImpl;
class UpnpServiceImpl;

// Drives the two legs: a request goes to UPnP; when no UPnP gateway
// answers the search it goes on to NAT-PMP, and every other outcome goes
// to the caller. With mapping turned off (or both legs) the caller hears
// MapInfo::kResultDisabled and no socket is ever opened. Engine thread only.
class MapServiceAdpter : public MapEventListener, public std::enable_shared_from_this<MapServiceAdpter> {
public:
    MapServiceAdpter(boost::asio::io_context& ioService, MapEventListener* listener, const MapSettings& settings);
    virtual ~MapServiceAdpter();
    MapServiceAdpter(const MapServiceAdpter&) = delete;
    MapServiceAdpter& operator=(const MapServiceAdpter&) = delete;

    void map(const MapInfo& request);
    void stop();
    void onMapResult(const MapInfo& info, bool success) override;

private:
    void notifyDisabled(const MapInfo& request);

    MapEventListener* listener_;
    boost::asio::io_context& ioService_;
    std::shared_ptr<UpnpServiceImpl> upnp_;      // null when the UPnP leg is off
    std::shared_ptr<NatPmpServiceImpl> natPmp_;  // null when the NAT-PMP leg is off
    bool stopped_ = false;
};

}  // namespace tools::upnp
