#pragma once

namespace tools::upnp {

class MapInfo;

// Where the port mapping reports. Called on the engine thread, never from
// inside MapService::map; the info is only valid during the call.
class MapEventListener {
public:
    virtual ~MapEventListener() = default;
    // success is false when no leg could map the port; info.result says why.
    virtual void onMapResult(const MapInfo& info, bool success) = 0;
};

}  // namespace tools::upnp
