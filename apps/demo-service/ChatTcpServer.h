#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "apps/demo-service/Arrivals.h"
#include "apps/demo-service/Listener.h"

namespace demo {

class ChatRooms;
class ChatTcpSession;

// The chat TCP server: 24-byte big-endian headers (command, body length,
// session id; the join reply's session id at offset 12) and JSON bodies.
// A join (261) with the room's token gets a reply (262) with code 0 and a
// vtkey, then the room's scripted lines and every line posted to the room
// (1025). Heartbeats (1) keep a member; three minutes of silence, a bad
// token's second try (once both refusals have left) or a body over 1 MiB
// end the connection. A connection must join within ten seconds, and while
// every slot is taken the oldest one yet to join gives way to a newcomer, so
// silent connections cannot lock members out.
class ChatTcpServer {
public:
    static constexpr size_t kMaxConnections = 64;
    static constexpr uint32_t kMaxBody = 1u << 20;

    ChatTcpServer(boost::asio::io_context& io, const std::string& address, uint16_t port, ChatRooms& rooms);
    ~ChatTcpServer();
    uint16_t port() const { return listener_.port(); }
    void start() { listener_.start(); }

private:
    void accepted(boost::asio::ip::tcp::socket socket, Listener::Slot slot);

    ChatRooms& rooms_;
    Arrivals arrivals_;
    Listener listener_;
    uint32_t nextSession_ = 1000;
};

}  // namespace demo
