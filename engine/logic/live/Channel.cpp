#include "engine/logic/live/Channel.h"

#include "engine/core/storage/MemoryBucket.h"
#include "engine/core/storage/Pool.h"
#include "engine/protocol/base/Pool.h"

namespace logic::live {

Channel::Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
                 boost::asio::io_context& ioService, base::EventListener* listener)
    : base::Channel(kKindLive, playUrl, parsedUrl, manager, ioService, listener) {
    maxSleepTime = kLiveMaxSleepTime;
}

Channel::~Channel() = default;

std::shared_ptr<core::storage::Bucket> Channel::GetBucket() {
    core::storage::Pool* storage = core::storage::Pool::Instance();
    if (storage != nullptr && context.liveStorageMemoryOnly) return storage->GetMemoryBucket();
    return base::Channel::GetBucket();
}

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

}  // namespace logic::live
