#include "engine/logic/rtlstream/Channel.h"

namespace logic::rtlstream {

Channel::Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
                 boost::asio::io_context& ioService, base::EventListener* listener)
    : base::Channel(kKindStream, playUrl, parsedUrl, manager, ioService, listener) {
    params_.hlsMetaForm = false;
}

Channel::~Channel() = default;

bool Channel::StartSchedule() { return StartTransports(); }

void Channel::RunSchedule(bool p2pTriggered) {}

bool Channel::Open() {
    if (!base::Channel::Open()) return false;
    RequestGslbForPlayUrl();
    return true;
}

}  // namespace logic::rtlstream
