#include "asio_netimpl.h"

#include <glog/logging.h>

#include "platform/foundation/Asio.h"
#include "private_io.h"

namespace rtmfplib {

namespace {

using udp = boost::asio::ip::udp;

// A flow may have 256 packets in flight, and the far end sends its own
// between them: the socket holds more than one such window.
constexpr int receive_buffer_bytes = 4194304;

endpoint from_asio(const udp::endpoint& address) {
    endpoint ep;
    ep.port = address.port();
    if (address.address().is_v6()) {
        ep.is_ipv6 = 1;
        const auto bytes = address.address().to_v6().to_bytes();
        std::copy(bytes.begin(), bytes.end(), ep.address.begin());
    } else {
        ep.set_ipv4(address.address().to_v4().to_uint());
    }
    return ep;
}

udp::endpoint to_asio(const endpoint& ep) {
    if (ep.is_ipv6) {
        boost::asio::ip::address_v6::bytes_type bytes;
        std::copy(ep.address.begin(), ep.address.end(), bytes.begin());
        return udp::endpoint(boost::asio::ip::address_v6(bytes), ep.port);
    }
    return udp::endpoint(boost::asio::ip::address_v4(ep.ipv4()), ep.port);
}

}  // namespace

struct asio_netimpl::state {
    explicit state(boost::asio::io_context& io) : socket(io) {}
    udp::socket socket;
    // Filled by the one outstanding receive.
    udp::endpoint sender;
};

asio_netimpl::asio_netimpl(impl::private_io& io, bool ipv4)
    : state_(std::make_unique<state>(impl::io_context_of(io))), ipv4_(ipv4) {}

asio_netimpl::~asio_netimpl() = default;

std::error_code asio_netimpl::open() {
    boost::system::error_code error;
    state_->socket.open(ipv4_ ? udp::v4() : udp::v6(), error);
    if (error) return std::error_code(error.value(), std::system_category());
    if (!ipv4_) state_->socket.set_option(boost::asio::ip::v6_only(true), error);
    boost::asio::socket_base::receive_buffer_size size;
    state_->socket.get_option(size);
    if (size.value() < receive_buffer_bytes) {
        LOG(INFO) << "default receive size is " << size.value() << ", enlarge it to " << receive_buffer_bytes;
        state_->socket.set_option(boost::asio::socket_base::receive_buffer_size(receive_buffer_bytes));
    }
    return {};
}

bool asio_netimpl::bind(std::uint16_t port) {
    if (!is_open()) return false;
    const udp::endpoint wildcard(ipv4_ ? udp::v4() : udp::v6(), port);
    boost::system::error_code error;
    state_->socket.bind(wildcard, error);
    if (error) {
        LOG(ERROR) << "Could not bind socket to <" << endpoint_to_string(from_asio(wildcard))
                   << ">: " << error.message();
        close();
        return false;
    }
    return true;
}

bool asio_netimpl::bind_like(const asio_netimpl& reference) {
    if (!reference.is_open()) {
        LOG(ERROR) << "The reference socket is not opened";
        return false;
    }
    boost::system::error_code error;
    const udp::endpoint local = reference.state_->socket.local_endpoint(error);
    if (error) {
        LOG(ERROR) << "The reference socket is not binded: " << error.message();
        return false;
    }
    return bind(local.port());
}

void asio_netimpl::close() {
    if (!is_open()) return;
    boost::system::error_code error;
    state_->socket.shutdown(udp::socket::shutdown_receive, error);
    if (error) LOG(INFO) << error.message();
    state_->socket.close(error);
}

bool asio_netimpl::is_open() const { return state_->socket.is_open(); }

endpoint asio_netimpl::local_endpoint() const {
    boost::system::error_code error;
    const udp::endpoint local = state_->socket.local_endpoint(error);
    return error ? endpoint{} : from_asio(local);
}

void asio_netimpl::async_receive(std::uint8_t* buffer, std::size_t capacity, receive_done done) {
    state* s = state_.get();
    s->socket.async_receive_from(boost::asio::buffer(buffer, capacity), s->sender,
                                 [s, done = std::move(done)](const boost::system::error_code& error, std::size_t size) {
                                     done(error.value(), error ? 0 : size, error ? endpoint{} : from_asio(s->sender));
                                 });
}

void asio_netimpl::async_send(const std::uint8_t* buffer, std::size_t size, const endpoint& to, send_done done) {
    state_->socket.async_send_to(
        boost::asio::buffer(buffer, size), to_asio(to),
        [done = std::move(done)](const boost::system::error_code& error, std::size_t) { done(error.value()); });
}

void resolve_host(impl::private_io& io, const std::string& host,
                  std::function<void(int error, std::vector<endpoint> resolved)> done) {
    auto resolver = std::make_shared<udp::resolver>(impl::io_context_of(io));
    resolver->async_resolve(host, "0", udp::resolver::address_configured,
                            [resolver, done = std::move(done)](const boost::system::error_code& error,
                                                               const udp::resolver::results_type& results) {
                                std::vector<endpoint> resolved;
                                if (!error) {
                                    for (const auto& entry : results) {
                                        endpoint ep = from_asio(entry.endpoint());
                                        ep.port = 0;
                                        resolved.push_back(ep);
                                    }
                                }
                                done(error.value(), std::move(resolved));
                            });
}

}  // namespace rtmfplib
