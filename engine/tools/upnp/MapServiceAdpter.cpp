#include "engine/tools/upnp/MapServiceAdpter.h"

#include "engine/core/common/LogScope.h"
#include "engine/tools/upnp/MapInfo.h"
#include "engine/tools/upnp/NatPmpServiceImpl.h"
#include "engine/tools/upnp/UpnpServiceImpl.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"

namespace tools::upnp {

namespace {

using namespace core::common::log_names;

constexpr core::common::LogScope kMapServiceAdpterLog{"tools::upnp::MapServiceAdpter"};
constexpr core::common::LogScope kMapServiceAdpterDestructorLog{"MapServiceAdpter::~MapServiceAdpter"};

}  // namespace

MapServiceAdpter::MapServiceAdpter(boost::asio::io_context& ioService, MapEventListener* listener,
                                   const MapSettings& settings)
    : listener_(listener), ioService_(ioService) {
    if (!settings.enabled) return;
    if (settings.upnpEnabled) upnp_ = std::make_shared<UpnpServiceImpl>(ioService, this, settings);
    if (settings.natPmpEnabled) natPmp_ = std::make_shared<NatPmpServiceImpl>(ioService, this, settings);
}

MapServiceAdpter::~MapServiceAdpter() {
    // The legs outlive us while their handlers are pending and report to a
    // plain pointer: they must not find it again.
    stop();
    kMapServiceAdpterDestructorLog(kLogTrace, "Memory cleaned");
}

void MapServiceAdpter::map(const MapInfo& request) {
    if (upnp_) {
        upnp_->map(request);
    } else if (natPmp_) {
        natPmp_->map(request);
    } else {
        notifyDisabled(request);
    }
}

void MapServiceAdpter::notifyDisabled(const MapInfo& request) {
    kMapServiceAdpterLog(kLogInfo, "Port mapping is turned off; port %u not mapped",
                         static_cast<unsigned>(request.internalPort));
    MapInfo result = request;
    result.result = MapInfo::kResultDisabled;
    // Posted: the caller never hears a result from inside map().
    foundation::post(ioService_, [weak = weak_from_this(), result] {
        if (auto self = weak.lock()) self->onMapResult(result, false);
    });
}

void MapServiceAdpter::stop() {
    stopped_ = true;
    if (upnp_) upnp_->stop();
    if (natPmp_) natPmp_->stop();
}

void MapServiceAdpter::onMapResult(const MapInfo& info, bool success) {
    if (stopped_ || listener_ == nullptr) return;
    const bool noUpnpGateway =
        !success && info.description == MapInfo::kUpnpTag && info.result == MapInfo::kResultNoGateway;
    if (noUpnpGateway && natPmp_) {
        natPmp_->map(info);
        return;
    }
    listener_->onMapResult(info, success);
}

}  // namespace tools::upnp
