#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "endpoint.h"

namespace rtmfplib {

namespace impl {
class private_io;
}

// One UDP socket of one address family on the stack's private I/O service.
class asio_netimpl {
public:
    using receive_done = std::function<void(int error, std::size_t size, const endpoint& from)>;
    using send_done = std::function<void(int error)>;

    asio_netimpl(impl::private_io& io, bool ipv4);
    ~asio_netimpl();
    asio_netimpl(const asio_netimpl&) = delete;
    asio_netimpl& operator=(const asio_netimpl&) = delete;

    // Opens the socket and enlarges its receive buffer.
    std::error_code open();
    // Binds to the wildcard address of the family; false (and closed) when
    // that fails.
    bool bind(std::uint16_t port);
    // Binds to the port the reference socket is bound to.
    bool bind_like(const asio_netimpl& reference);
    void close();

    bool is_open() const;
    bool is_ipv4() const { return ipv4_; }
    // All zero when the socket is not bound.
    endpoint local_endpoint() const;

    // One receive at a time; done runs inside a poll of the service.
    void async_receive(std::uint8_t* buffer, std::size_t capacity, receive_done done);
    void async_send(const std::uint8_t* buffer, std::size_t size, const endpoint& to, send_done done);

    // Takes one datagram that is already waiting, without blocking: 0 with
    // size and from set, EAGAIN when none waits, or the socket's error. One
    // system call reads a batch ahead; async_receive hands out what is left
    // of it first, so datagrams keep their order.
    int try_receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& size, endpoint& from);

    struct outgoing {
        const std::uint8_t* data;
        std::size_t size;
        const endpoint* to;
        int error;
    };
    // Sends items in order, a batch per system call, as far as the socket
    // takes them without blocking; returns how many were handled (sent, or
    // failed with their error set). The rest must go through async_send,
    // which is also what this does while an earlier async_send still waits.
    std::size_t send_now(outgoing* items, std::size_t count);

private:
    struct state;
    std::unique_ptr<state> state_;
    bool ipv4_;
};

// Resolves a host name for UDP, keeping only the families this machine has
// addresses of, in the resolver's order with port 0. done runs inside a poll
// of the service with the resolver's error value (0 on success).
void resolve_host(impl::private_io& io, const std::string& host,
                  std::function<void(int error, std::vector<endpoint> resolved)> done);

}  // namespace rtmfplib
