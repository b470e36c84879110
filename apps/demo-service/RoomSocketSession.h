#pragma once
#include <deque>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Beast.h"

namespace demo {

class RoomWebSocketServer;

// One member of a room on the support websocket.
class RoomSocketSession : public std::enable_shared_from_this<RoomSocketSession> {
public:
    static constexpr size_t kMaxQueuedFrames = 256;

    RoomSocketSession(boost::beast::tcp_stream stream, RoomWebSocketServer& server, std::string roomId);
    ~RoomSocketSession();
    void start(boost::beast::http::request<boost::beast::http::string_body> request);
    void send(std::string text);
    void close();

    const std::string& roomId() const { return roomId_; }
    // What the member told about itself, public fields only.
    nlohmann::json user = nlohmann::json::object();

private:
    void readNext();
    void writeNext();

    boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
    boost::beast::flat_buffer buffer_;
    RoomWebSocketServer& server_;
    std::string roomId_;
    std::deque<std::string> writes_;
    bool open_ = false;
    bool closed_ = false;
};

}  // namespace demo
