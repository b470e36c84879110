#include "engine/logic/vod/Channel.h"

#include "engine/core/supernode/Enviroment.h"

namespace logic::vod {

Channel::Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
                 boost::asio::io_context& ioService, base::EventListener* listener)
    : base::Channel(kKindVod, playUrl, parsedUrl, manager, ioService, listener) {}

Channel::~Channel() = default;

std::shared_ptr<core::storage::Bucket> Channel::GetBucket() { return ChooseBucket(context.vodStorageMemoryOnly); }

bool Channel::StartSchedule() { return StartTransports(); }

void Channel::RunSchedule(bool p2pTriggered) {}

// Prepares the scheduler request of the play URL and starts the open sequence.
bool Channel::Open() {
    if (!base::Channel::Open()) return false;
    core::supernode::Enviroment& environment = GetEnvironment();
    playUrl.query["format"] = "1";
    playUrl.query["expect"] = environment.defaultGslbExpect;
    if (redirectMode) {
        playUrl.query["tss"] = "no";
    } else {
        if (playUrl.query["tss"] != "ios") playUrl.query["tss"] = environment.defaultGslbTss;
        const std::string m3v = playUrl.query["m3v"];
        if (m3v.empty() || m3v == "0") playUrl.query["m3v"] = environment.defaultGslbM3v;
    }
    RequestGslbForPlayUrl();
    return true;
}

}  // namespace logic::vod
