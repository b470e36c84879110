#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "apps/demo-service/Arrivals.h"
#include "apps/demo-service/DemoRequest.h"
#include "apps/demo-service/Listener.h"
#include "platform/foundation/Asio.h"

namespace demo {

class UpgradeHandler;

// One HTTP/1.1 client connection: reads requests, hands each to the service
// and writes the reply, keeping the connection open while the client asks.
// A client sends its request head as soon as it has connected (or has had
// its last answer), so one that takes longer than kHeadDeadline is closed;
// until a whole request is in, the connection may be closed to make room
// for another.
class HttpConnection : public std::enable_shared_from_this<HttpConnection>, public Arrivals::Member {
public:
    using Dispatch = std::function<DemoResponse(const DemoRequest&)>;

    static constexpr std::chrono::seconds kHeadDeadline{10};
    // A body the head announced has this long to arrive.
    static constexpr std::chrono::seconds kBodyDeadline{30};
    // A request whose answer is withheld is held open this long.
    static constexpr std::chrono::seconds kWithheldHold{30};

    // upgrade (not owned, may be null) takes the connections that ask it for a websocket.
    HttpConnection(boost::asio::ip::tcp::socket socket, Listener::Slot slot, Dispatch dispatch,
                   UpgradeHandler* upgrade = nullptr);
    ~HttpConnection() override;
    void start();

    bool mayGiveWay() const override { return reading_ && !closed_; }
    void close() override;

private:
    struct Impl;
    void doRead();
    // Keeps the connection open with no answer; the client has sent its
    // whole request, so it neither gives way nor has a head deadline.
    void withhold();
    void readHead(std::chrono::seconds deadline);
    void onHead(const boost::system::error_code& error);
    void onRead(const boost::system::error_code& error);
    // Read errors that end the connection quietly or with a line; false
    // for none.
    bool endsOn(const boost::system::error_code& error);
    // Writes the prepared response: at once, paced, or after the reply's delay.
    void writeResponse(bool keepAlive, const DemoResponse& reply);
    void onWrite(const boost::system::error_code& error, bool keepAlive);
    // Sends the prepared response's header, then its body a slice at a
    // time at bytesPerSecond.
    void writePaced(bool keepAlive, int64_t bytesPerSecond);
    void writeNextSlice(bool keepAlive, size_t sliceBytes);

    std::unique_ptr<Impl> impl_;
    Listener::Slot slot_;
    Dispatch dispatch_;
    UpgradeHandler* upgrade_;
    // From the start of a request until all of it is in.
    bool reading_ = false;
    bool closed_ = false;
};

}  // namespace demo
