#pragma once
#include <cstdint>
#include <memory>

namespace boost::asio {
class io_context;
}
namespace protocol::base {
class EventListener;
class Manager;
class Pool;
}  // namespace protocol::base

namespace protocol {

// The protocol pool's factory: the CDN, RTMFP or websocket manager for the
// protocol type (base::ProtocolType), null for a type this build lacks.
std::shared_ptr<base::Manager> MakeTransport(int32_t protocolType, boost::asio::io_context& ioService, base::Pool* pool,
                                             base::EventListener* listener);

}  // namespace protocol
