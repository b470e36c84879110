#include "apps/demo-service/ChatTcpServer.h"

#include "apps/demo-service/ChatTcpSession.h"

namespace demo {

namespace {

bool joinedOrGone(const std::weak_ptr<ChatTcpSession>& arrival) {
    auto session = arrival.lock();
    return !session || !session->waitingToJoin();
}

}  // namespace

ChatTcpServer::ChatTcpServer(boost::asio::io_context& io, const std::string& address, uint16_t port, ChatRooms& rooms)
    : rooms_(rooms),
      listener_(
          io, address, port, kMaxConnections,
          [this](boost::asio::ip::tcp::socket socket, Listener::Slot slot) {
              accepted(std::move(socket), std::move(slot));
          },
          [this] { return closeOldestNotJoined(); }) {}

ChatTcpServer::~ChatTcpServer() = default;

void ChatTcpServer::accepted(boost::asio::ip::tcp::socket socket, Listener::Slot slot) {
    // Pruned on every arrival, the list stays within the open connections.
    std::erase_if(arrivals_, joinedOrGone);
    auto session = std::make_shared<ChatTcpSession>(std::move(socket), std::move(slot), rooms_, nextSession_++);
    arrivals_.push_back(session);
    session->start();
}

bool ChatTcpServer::closeOldestNotJoined() {
    std::erase_if(arrivals_, joinedOrGone);
    if (arrivals_.empty()) return false;
    auto oldest = arrivals_.front().lock();
    arrivals_.pop_front();
    oldest->close();
    return true;
}

}  // namespace demo
