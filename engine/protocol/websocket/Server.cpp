#include "engine/protocol/websocket/Server.h"

#include "engine/protocol/websocket/Manager.h"

namespace protocol::websocket {

Server::Server(boost::asio::io_context& ioService, core::supernode::WebSocketConnectionListener& listener)
    : core::supernode::WebSocketServer(Manager::kServerName, ioService, listener) {}

Server::~Server() = default;

}  // namespace protocol::websocket
