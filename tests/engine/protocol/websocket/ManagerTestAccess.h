#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/protocol/websocket/Manager.h"
#include "engine/tools/upnp/MapInfo.h"

namespace tools::upnp {
class MapService;
}

namespace protocol::websocket {

// The tests' way into a websocket manager's state: the peer table, the share
// port and its mapping, and what the tracker told it, to arrange a case
// without a tracker or a router.
struct ManagerTestAccess {
    explicit ManagerTestAccess(Manager& manager)
        : peers(manager.peers_),
          sharePort(manager.sharePort_),
          externalPort(manager.externalPort_),
          shareMapping(manager.shareMapping_),
          portMapper(manager.portMapper_),
          innerIp(manager.innerIp_),
          internetIp(manager.internetIp_),
          trackerInterval(manager.trackerInterval_),
          liveSessionCount(manager.liveSessionCount_) {}

    std::map<std::string, std::shared_ptr<Peer>>& peers;
    uint32_t& sharePort;
    uint32_t& externalPort;
    tools::upnp::MapInfo& shareMapping;
    std::shared_ptr<tools::upnp::MapService>& portMapper;
    std::string& innerIp;
    std::string& internetIp;
    int32_t& trackerInterval;
    int32_t& liveSessionCount;
};

inline ManagerTestAccess Edit(Manager& manager) { return ManagerTestAccess(manager); }

}  // namespace protocol::websocket
