#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}
namespace core::supernode {
class Url;
}
namespace logic::base {
class Channel;
class EventListener;
class Manager;
}  // namespace logic::base

namespace logic {

// The channel manager's factory: a new vod, live or stream channel for the
// kind (base::Channel::kKind*); any other kind builds a vod channel.
std::shared_ptr<base::Channel> MakeChannel(int32_t kind, const std::string& playUrl,
                                           const core::supernode::Url& parsedUrl, base::Manager* manager,
                                           boost::asio::io_context& ioService, base::EventListener* listener);

}  // namespace logic
