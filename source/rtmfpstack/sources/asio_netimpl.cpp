#include "asio_netimpl.h"

#include <glog/logging.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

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

endpoint from_sockaddr(const sockaddr_storage& address, socklen_t length) {
    udp::endpoint sender;
    length = std::min<socklen_t>(length, static_cast<socklen_t>(sender.capacity()));
    std::memcpy(sender.data(), &address, length);
    sender.resize(length);
    return from_asio(sender);
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

udp::endpoint to_asio(const endpoint& ep) {
    if (ep.is_ipv6) {
        boost::asio::ip::address_v6::bytes_type bytes;
        std::copy(ep.address.begin(), ep.address.end(), bytes.begin());
        return udp::endpoint(boost::asio::ip::address_v6(bytes), ep.port);
    }
    return udp::endpoint(boost::asio::ip::address_v4(ep.ipv4()), ep.port);
}

// Datagrams one system call read ahead of the receives that take them. A
// datagram larger than a slot is cut, as a receive into a smaller buffer
// would cut it.
struct read_ahead {
    static constexpr unsigned slots = 32;
    static constexpr std::size_t slot_bytes = 2048;

    std::array<std::array<std::uint8_t, slot_bytes>, slots> data;
    std::array<sockaddr_storage, slots> senders;
    std::array<iovec, slots> vectors;
    std::array<mmsghdr, slots> headers;
    unsigned count = 0;
    unsigned next = 0;

    bool empty() const { return next == count; }

    // 0, or the error of the read (EAGAIN: nothing waits).
    int fill(int fd) {
        for (unsigned i = 0; i < slots; ++i) {
            vectors[i] = iovec{data[i].data(), slot_bytes};
            headers[i] = mmsghdr{};
            headers[i].msg_hdr.msg_name = &senders[i];
            headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        count = next = 0;
        const int read = recvmmsg(fd, headers.data(), slots, MSG_DONTWAIT, nullptr);
        if (read < 0) return errno;
        count = static_cast<unsigned>(read);
        return 0;
    }

    void take(std::uint8_t* buffer, std::size_t capacity, std::size_t& size, endpoint& from) {
        const mmsghdr& header = headers[next];
        size = std::min<std::size_t>(header.msg_len, capacity);
        std::memcpy(buffer, data[next].data(), size);
        from = from_sockaddr(senders[next], header.msg_hdr.msg_namelen);
        ++next;
    }
};

// Destinations and headers of one batch of sends.
struct send_batch {
    static constexpr unsigned slots = 64;

    std::array<udp::endpoint, slots> to;
    std::array<iovec, slots> vectors;
    std::array<mmsghdr, slots> headers;

    unsigned fill(const asio_netimpl::outgoing* items, std::size_t count) {
        const unsigned used = static_cast<unsigned>(std::min<std::size_t>(count, slots));
        for (unsigned i = 0; i < used; ++i) {
            to[i] = to_asio(*items[i].to);
            vectors[i] = iovec{const_cast<std::uint8_t*>(items[i].data), items[i].size};
            headers[i] = mmsghdr{};
            headers[i].msg_hdr.msg_name = to[i].data();
            headers[i].msg_hdr.msg_namelen = static_cast<socklen_t>(to[i].size());
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        return used;
    }
};

}  // namespace

struct asio_netimpl::state {
    explicit state(boost::asio::io_context& io) : socket(io) {}
    udp::socket socket;
    // Filled by the one outstanding receive.
    udp::endpoint sender;
    // Made at the first receive that does not wait.
    std::unique_ptr<read_ahead> ahead;
    std::unique_ptr<send_batch> batch;
    // Sends handed to the service and not completed: later sends queue
    // behind them to keep their order.
    std::shared_ptr<std::size_t> sends_waiting = std::make_shared<std::size_t>(0);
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
    if (s->ahead && !s->ahead->empty()) {
        std::size_t size = 0;
        endpoint from;
        s->ahead->take(buffer, capacity, size, from);
        boost::asio::post(s->socket.get_executor(),
                          [done = std::move(done), size, from] { done(0, size, from); });
        return;
    }
    s->socket.async_receive_from(boost::asio::buffer(buffer, capacity), s->sender,
                                 [s, done = std::move(done)](const boost::system::error_code& error, std::size_t size) {
                                     done(error.value(), error ? 0 : size, error ? endpoint{} : from_asio(s->sender));
                                 });
}

void asio_netimpl::async_send(const std::uint8_t* buffer, std::size_t size, const endpoint& to, send_done done) {
    ++*state_->sends_waiting;
    state_->socket.async_send_to(boost::asio::buffer(buffer, size), to_asio(to),
                                 [waiting = state_->sends_waiting, done = std::move(done)](
                                     const boost::system::error_code& error, std::size_t) {
                                     --*waiting;
                                     done(error.value());
                                 });
}

int asio_netimpl::try_receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& size, endpoint& from) {
    state* s = state_.get();
    if (!is_open()) return EBADF;
    if (!s->ahead) s->ahead = std::make_unique<read_ahead>();
    if (s->ahead->empty()) {
        if (const int error = s->ahead->fill(s->socket.native_handle())) return would_block(error) ? EAGAIN : error;
        if (s->ahead->empty()) return EAGAIN;
    }
    s->ahead->take(buffer, capacity, size, from);
    return 0;
}

std::size_t asio_netimpl::send_now(outgoing* items, std::size_t count) {
    state* s = state_.get();
    if (*s->sends_waiting > 0 || !is_open()) return 0;
    if (!s->batch) s->batch = std::make_unique<send_batch>();
    std::size_t handled = 0;
    while (handled < count) {
        const unsigned used = s->batch->fill(items + handled, count - handled);
        const int sent = sendmmsg(s->socket.native_handle(), s->batch->headers.data(), used, MSG_DONTWAIT);
        if (sent > 0) {
            for (int i = 0; i < sent; ++i) items[handled + i].error = 0;
            handled += static_cast<std::size_t>(sent);
            continue;
        }
        const int error = sent < 0 ? errno : EAGAIN;
        if (would_block(error)) break;
        // This datagram failed; the ones after it are still tried.
        items[handled++].error = error;
    }
    return handled;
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
