#pragma once
#include <functional>
#include <memory>

#include "apps/demo-service/DemoRequest.h"
#include "platform/foundation/Asio.h"

namespace demo {

class UpgradeHandler;

// One HTTP/1.1 client connection: reads requests, hands each to the service
// and writes the reply, keeping the connection open while the client asks.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    using Dispatch = std::function<DemoResponse(const DemoRequest&)>;

    // upgrade (not owned, may be null) takes the connections that ask it for a websocket.
    HttpConnection(boost::asio::ip::tcp::socket socket, Dispatch dispatch, UpgradeHandler* upgrade = nullptr);
    ~HttpConnection();
    void start();

private:
    struct Impl;
    void doRead();
    void onRead(const boost::system::error_code& error);
    void onWrite(const boost::system::error_code& error, bool keepAlive);
    // Sends the prepared response's header, then its body a slice at a
    // time at bytesPerSecond.
    void writePaced(bool keepAlive, int64_t bytesPerSecond);
    void writeNextSlice(bool keepAlive, size_t sliceBytes);

    std::unique_ptr<Impl> impl_;
    Dispatch dispatch_;
    UpgradeHandler* upgrade_;
};

}  // namespace demo
