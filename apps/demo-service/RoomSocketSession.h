#pragma once
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Beast.h"

namespace demo {

class RoomWebSocketServer;

// One member of a room on the support websocket. Frames sent to a room are
// shared by its members; a member that stops reading is dropped once its
// queue passes either bound, or once it has taken nothing for a while of
// what waits for it here or in the kernel, rather than buffered for.
class RoomSocketSession : public std::enable_shared_from_this<RoomSocketSession> {
public:
    using Frame = std::shared_ptr<const std::string>;

    static constexpr size_t kMaxQueuedFrames = 256;
    // Room for a few online lists of a full room besides the likes.
    static constexpr size_t kMaxQueuedBytes = 512 * 1024;
    // The kernel's send buffer of a member, fixed rather than grown by the
    // kernel (up to megabytes), so that what a member leaves unread is our
    // queue plus at most twice this (the kernel's count includes its own
    // bookkeeping). A room sends a few KB a second, which this carries
    // even over a round trip of seconds.
    static constexpr int kSendBufferBytes = 64 * 1024;
    // How long a member may take nothing of what waits for it, and how
    // often that is looked at.
    static constexpr std::chrono::seconds kStallLimit{15};
    static constexpr std::chrono::seconds kStallCheck{5};

    RoomSocketSession(boost::beast::tcp_stream stream, RoomWebSocketServer& server, std::string roomId);
    ~RoomSocketSession();
    void start(boost::beast::http::request<boost::beast::http::string_body> request);
    void send(Frame frame);
    // Ends the connection at once; a write in flight keeps its frame until it completes.
    void close();

    const std::string& roomId() const { return roomId_; }
    boost::asio::any_io_executor executor() { return socket_.get_executor(); }
    // What the member told about itself, public fields only.
    nlohmann::json user = nlohmann::json::object();

private:
    // Ends the connection of a member that stopped reading, together with
    // what the kernel still holds for it.
    void drop();
    void readNext();
    void writeNext();
    void watchTaking();
    void checkTaking();

    boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
    boost::beast::flat_buffer buffer_;
    RoomWebSocketServer& server_;
    std::string roomId_;
    std::deque<Frame> writes_;
    size_t queuedBytes_ = 0;
    // What the member had taken at the last check: frames written out of
    // the queue, and bytes the kernel still held for it.
    size_t writesDone_ = 0;
    int kernelHeldAtCheck_ = 0;
    size_t writesDoneAtCheck_ = 0;
    std::chrono::steady_clock::time_point lastTaken_;
    boost::asio::steady_timer stallCheck_;
    bool open_ = false;
    bool closed_ = false;
};

}  // namespace demo
