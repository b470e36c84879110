/*
 * Wraps one asio UDP socket and turns its completions into plain callbacks. receive stores the
 * handler and startReceive keeps a single receive pending, starting the next one after each
 * datagram has been handled. Pending operations hold a shared pointer to the channel, so it lives
 * until close() or an error ends them.
 */
#include "engine/tools/upnp/UdpChannel.h"

#include <cerrno>
#include <vector>

#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"

namespace tools::upnp {

using boost::asio::ip::udp;

class UdpChannel::Io {
public:
    Io(boost::asio::io_context& context, size_t receiveSize) : context(context), socket(context), buffer(receiveSize) {}

    boost::asio::io_context& context;
    udp::socket socket;
    udp::endpoint sender;
    // Each receive writes here, so the data a handler is given is a view that later datagrams
    // overwrite; a handler that wants to keep it must copy it.
    std::vector<char> buffer;
};

UdpChannel::UdpChannel(boost::asio::io_context& ioService, size_t receiveSize)
    : io_(std::make_unique<Io>(ioService, receiveSize)) {}

UdpChannel::~UdpChannel() { close(); }

bool UdpChannel::open(std::string& errorText) {
    if (io_->socket.is_open()) return true;
    boost::system::error_code error;
    io_->socket.open(udp::v4(), error);
    errorText = error ? error.message() : std::string();
    return !error;
}

bool UdpChannel::isOpen() const { return io_->socket.is_open(); }

void UdpChannel::send(std::string data, const std::string& address, uint16_t port, SendHandler handler) {
    boost::system::error_code error;
    const auto target = boost::asio::ip::make_address_v4(address, error);
    if (error || !io_->socket.is_open()) {
        // A failure found here is posted rather than reported from inside send. Both causes give
        // EINVAL; only the text tells them apart.
        const std::string text = error ? error.message() : std::string("socket closed");
        foundation::post(io_->context, [handler = std::move(handler), text] { handler(EINVAL, text); });
        return;
    }
    // asio does not copy the data, so the completion handler shares ownership of it until the send
    // is over.
    auto payload = std::make_shared<std::string>(std::move(data));
    io_->socket.async_send_to(
        boost::asio::buffer(*payload), udp::endpoint(target, port),
        [self = shared_from_this(), payload, handler = std::move(handler)](
            const boost::system::error_code& sent, size_t) { handler(sent.value(), sent.message()); });
}

void UdpChannel::receive(ReceiveHandler handler) {
    receiver_ = std::move(handler);
    // A receive already pending picks up the new handler by itself. A second one would share
    // buffer and sender with the first.
    if (!receiving_ && io_->socket.is_open()) startReceive();
}

void UdpChannel::startReceive() {
    receiving_ = true;
    io_->socket.async_receive_from(boost::asio::buffer(io_->buffer), io_->sender,
                                   [self = shared_from_this()](const boost::system::error_code& error, size_t length) {
                                       // Cleared before the handler runs, so a receive() call made
                                       // from inside it can start the next receive; the check at
                                       // the end then does not start another.
                                       self->receiving_ = false;
                                       if (!self->receiver_) return;
                                       if (error) {
                                           self->receiver_(error.value(), error.message(), {}, std::string(), 0);
                                           return;
                                       }
                                       const std::string senderAddress = self->io_->sender.address().to_string();
                                       const uint16_t senderPort = self->io_->sender.port();
                                       // Copied: the handler may close the channel, which frees nothing
                                       // of ours but may replace the handler.
                                       auto receiver = self->receiver_;
                                       receiver(0, std::string(), std::string_view(self->io_->buffer.data(), length),
                                                senderAddress, senderPort);
                                       if (self->io_->socket.is_open() && !self->receiving_) self->startReceive();
                                   });
}

// The pending receive still completes, finds receiver_ empty and reports nothing, then lets go of
// its shared pointer.
void UdpChannel::close() {
    receiver_ = nullptr;
    boost::system::error_code ignored;
    io_->socket.close(ignored);
}

}  // namespace tools::upnp
