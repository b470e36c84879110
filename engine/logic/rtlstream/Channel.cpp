#include "engine/logic/rtlstream/Channel.h"

#include "engine/protocol/base/Pool.h"

namespace logic::rtlstream {

Channel::Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
                 boost::asio::io_context& ioService, base::EventListener* listener)
    : base::Channel(kKindStream, playUrl, parsedUrl, manager, ioService, listener) {
    hlsMetaForm = false;
}

Channel::~Channel() = default;

bool Channel::StartSchedule() {
    stablePeers.clear();
    otherPeers.clear();
    return pool && pool->Initialize();
}

void Channel::RunSchedule(bool p2pTriggered) {}

bool Channel::Open() {
    if (!base::Channel::Open()) return false;
    gslbRequestUrl = playUrl.ToString();
    RequestGslb();
    return true;
}

}  // namespace logic::rtlstream
