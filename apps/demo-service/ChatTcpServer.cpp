#include "apps/demo-service/ChatTcpServer.h"

#include "apps/demo-service/ChatTcpSession.h"

namespace demo {

ChatTcpServer::ChatTcpServer(boost::asio::io_context& io, const std::string& address, uint16_t port, ChatRooms& rooms)
    : rooms_(rooms),
      listener_(
          io, address, port, kMaxConnections,
          [this](boost::asio::ip::tcp::socket socket, Listener::Slot slot) {
              accepted(std::move(socket), std::move(slot));
          },
          [this] { return arrivals_.closeOldestWaiting(); }) {}

ChatTcpServer::~ChatTcpServer() = default;

void ChatTcpServer::accepted(boost::asio::ip::tcp::socket socket, Listener::Slot slot) {
    auto session = std::make_shared<ChatTcpSession>(std::move(socket), std::move(slot), rooms_, nextSession_++);
    arrivals_.add(session);
    session->start();
}

}  // namespace demo
