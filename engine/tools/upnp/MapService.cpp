#include "engine/tools/upnp/MapService.h"

#include "engine/tools/upnp/MapEventListener.h"
#include "engine/tools/upnp/MapInfo.h"
#include "platform/foundation/Asio.h"

namespace tools::upnp {

MapService::MapService(boost::asio::io_context& ioService, MapEventListener* listener)
    : MapService(ioService, listener, MapSettings::FromConfigure()) {}

MapService::MapService(boost::asio::io_context& ioService, MapEventListener* listener, const MapSettings& settings)
    : ioService_(ioService), settings_(settings), listener_(listener) {}

MapService::~MapService() = default;

void MapService::map(const MapInfo& request) {
    MapInfo result = request;
    result.result = MapInfo::kResultDisabled;
    boost::asio::post(ioService_, [self = shared_from_this(), result] {
        if (!self->stopped_ && self->listener_ != nullptr) self->listener_->onMapResult(result, false);
    });
}

void MapService::stop() { stopped_ = true; }

}  // namespace tools::upnp
