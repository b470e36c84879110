#include "engine/logic/live/Channel.h"


namespace logic::live {

Channel::Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
                 boost::asio::io_context& ioService, base::EventListener* listener)
    : base::Channel(kKindLive, playUrl, parsedUrl, manager, ioService, listener) {
    maxSleepTime = kLiveMaxSleepTime;
}

Channel::~Channel() = default;

std::shared_ptr<core::storage::Bucket> Channel::GetBucket() { return ChooseBucket(context.liveStorageMemoryOnly); }

bool Channel::StartSchedule() { return StartTransports(); }

void Channel::RunSchedule(bool p2pTriggered) {}

bool Channel::Open() {
    if (!base::Channel::Open()) return false;
    RequestGslbForPlayUrl();
    return true;
}

}  // namespace logic::live
