#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/demo-service/ChatRooms.h"
#include "apps/demo-service/Listener.h"

namespace demo {

// One client of the chat TCP server.
class ChatTcpSession : public std::enable_shared_from_this<ChatTcpSession>, public ChatMember {
public:
    static constexpr std::chrono::seconds kIdleLimit{180};
    static constexpr size_t kMaxQueuedWrites = 1024;

    ChatTcpSession(boost::asio::ip::tcp::socket socket, Listener::Slot slot, ChatRooms& rooms, uint32_t sessionId);
    ~ChatTcpSession() override;
    void start();
    void push(const nlohmann::json& message) override;

private:
    void readHeader();
    void onHeader(const boost::system::error_code& error);
    void readBody(uint16_t command, uint32_t length);
    void handle(uint16_t command, const std::string& body);
    void handleJoin(const std::string& body);
    void playScript();
    void send(uint16_t command, const std::string& body, uint32_t replySession = 0);
    void writeNext();
    void armIdleTimer();
    void close();

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer idle_;
    Listener::Slot slot_;
    ChatRooms& rooms_;
    uint32_t sessionId_;
    std::array<uint8_t, 24> header_{};
    std::string body_;
    std::deque<std::string> writes_;
    bool joined_ = false;
    int refusals_ = 0;
    bool closed_ = false;
};

}  // namespace demo
