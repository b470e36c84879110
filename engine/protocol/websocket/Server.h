#pragma once
#include <memory>

#include "engine/core/supernode/WebSocketServer.h"

namespace protocol::websocket {

// The channel's share server: the websocket server, named "share", that
// other peers dial. The websocket manager is its connection listener.
class Server : public core::supernode::WebSocketServer, public std::enable_shared_from_this<Server> {
public:
    Server(boost::asio::io_context& ioService, core::supernode::WebSocketConnectionListener& listener);
    ~Server() override;
};

}  // namespace protocol::websocket
