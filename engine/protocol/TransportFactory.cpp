#include "engine/protocol/TransportFactory.h"

#include "engine/protocol/base/ProtocolType.h"
#include "engine/protocol/cdn/Manager.h"
#include "engine/protocol/rtmfp/Manager.h"
#include "engine/protocol/websocket/Manager.h"

namespace protocol {

std::shared_ptr<base::Manager> MakeTransport(int32_t protocolType, boost::asio::io_context& ioService, base::Pool* pool,
                                             base::EventListener* listener) {
    switch (protocolType) {
        case base::kProtocolCdn: return std::make_shared<cdn::Manager>(ioService, pool, listener);
        case base::kProtocolRtmfp: return std::make_shared<rtmfp::Manager>(ioService, pool, listener);
        case base::kProtocolWebsocket: return std::make_shared<websocket::Manager>(ioService, pool, listener);
        default: return nullptr;
    }
}

}  // namespace protocol
