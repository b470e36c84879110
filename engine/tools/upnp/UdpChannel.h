#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace tools::upnp {

// An IPv4 UDP socket that both legs use to talk to the gateway: sends
// datagrams and keeps one receive outstanding while anyone listens. The
// system picks the local port. Engine thread only; owned through a shared
// pointer, which its pending operations hold.
class UdpChannel : public std::enable_shared_from_this<UdpChannel> {
public:
    // errorCode is an errno value, 0 on success.
    using SendHandler = std::function<void(int errorCode, const std::string& errorText)>;
    using ReceiveHandler = std::function<void(int errorCode, const std::string& errorText, std::string_view data,
                                              const std::string& senderAddress, uint16_t senderPort)>;

    UdpChannel(boost::asio::io_context& ioService, size_t receiveSize);
    virtual ~UdpChannel();
    UdpChannel(const UdpChannel&) = delete;
    UdpChannel& operator=(const UdpChannel&) = delete;

    // False (with the reason) when the socket cannot be opened.
    bool open(std::string& errorText);
    // address is dotted IPv4 text; a bad one fails through the handler.
    void send(std::string data, const std::string& address, uint16_t port, SendHandler handler);
    // Every datagram goes to handler, until a receive error (reported once)
    // or close(). A later call replaces the handler.
    void receive(ReceiveHandler handler);
    void close();
    bool isOpen() const;

private:
    class Io;

    void startReceive();

    std::unique_ptr<Io> io_;
    ReceiveHandler receiver_;
    bool receiving_ = false;
};

}  // namespace tools::upnp
