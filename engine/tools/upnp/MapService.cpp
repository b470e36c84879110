#include "engine/tools/upnp/MapService.h"

#include "engine/tools/upnp/MapServiceAdpter.h"

namespace tools::upnp {

MapService::MapService(boost::asio::io_context& ioService, MapEventListener* listener)
    : MapService(ioService, listener, MapSettings::FromConfigure()) {}

MapService::MapService(boost::asio::io_context& ioService, MapEventListener* listener, const MapSettings& settings)
    : settings_(settings), adapter_(std::make_shared<MapServiceAdpter>(ioService, listener, settings)) {}

MapService::~MapService() = default;

void MapService::map(const MapInfo& request) { adapter_->map(request); }

void MapService::stop() { adapter_->stop(); }

}  // namespace tools::upnp
