#include "engine/logic/ChannelFactory.h"

#include "engine/logic/base/Channel.h"
#include "engine/logic/live/Channel.h"
#include "engine/logic/rtlstream/Channel.h"
#include "engine/logic/vod/Channel.h"

namespace logic {

std::shared_ptr<base::Channel> MakeChannel(int32_t kind, const std::string& playUrl,
                                           const core::supernode::Url& parsedUrl, base::Manager* manager,
                                           boost::asio::io_context& ioService, base::EventListener* listener) {
    switch (kind) {
        case base::Channel::kKindStream:
            return std::make_shared<rtlstream::Channel>(playUrl, parsedUrl, manager, ioService, listener);
        case base::Channel::kKindLive:
            return std::make_shared<live::Channel>(playUrl, parsedUrl, manager, ioService, listener);
        default: return std::make_shared<vod::Channel>(playUrl, parsedUrl, manager, ioService, listener);
    }
}

}  // namespace logic
