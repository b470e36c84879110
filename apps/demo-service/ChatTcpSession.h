#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/demo-service/Arrivals.h"
#include "apps/demo-service/ChatRooms.h"
#include "apps/demo-service/Listener.h"

namespace demo {

// One client of the chat TCP server. A client joins as soon as it is
// connected, so one that has not joined within kJoinDeadline is closed, and
// until it joins it may be closed to make room for another.
class ChatTcpSession : public std::enable_shared_from_this<ChatTcpSession>, public ChatMember, public Arrivals::Member {
public:
    static constexpr std::chrono::seconds kIdleLimit{180};
    static constexpr std::chrono::seconds kJoinDeadline{10};
    static constexpr size_t kMaxQueuedWrites = 1024;

    ChatTcpSession(boost::asio::ip::tcp::socket socket, Listener::Slot slot, ChatRooms& rooms, uint32_t sessionId);
    ~ChatTcpSession() override;
    void start();
    void push(const nlohmann::json& message) override;
    // Until it has joined.
    bool mayGiveWay() const override { return !joined_ && !closed_; }
    // Ends the connection at once and gives up its slot; a write in flight
    // keeps its buffer until it completes.
    void close() override;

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
    // Reads no more and closes once the replies queued so far have left.
    void closeAfterReplies();

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer idle_;
    std::chrono::steady_clock::time_point joinBy_;
    Listener::Slot slot_;
    ChatRooms& rooms_;
    uint32_t sessionId_;
    std::array<uint8_t, 24> header_{};
    std::string body_;
    std::deque<std::string> writes_;
    bool joined_ = false;
    int refusals_ = 0;
    bool closing_ = false;
    bool closed_ = false;
};

}  // namespace demo
