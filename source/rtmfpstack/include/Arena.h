#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "cookie_manager.h"
#include "endpoint.h"

namespace rtmfplib {

namespace impl {
class private_io;
}
class asio_netimpl;
class net_manager;

// One local UDP port shared by a group of sessions: an IPv4 and an IPv6
// socket bound to the same port, opened with the first session and closed
// with the last.
class Arena {
public:
    // Without ipv6 the arena has an IPv4 socket only.
    explicit Arena(impl::private_io& io, bool ipv6 = true);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // One more session; the first opens and binds the sockets.
    void acquire();
    // One session less; the last closes the sockets.
    void release();
    // Closes both sockets, once.
    void close();

    bool closed() const { return closed_; }
    std::int32_t session_count() const { return session_cnt; }
    // The bound socket of a family, or null.
    asio_netimpl* socket_for(bool is_ipv6) const;
    // The IPv4 socket's local endpoint, else the IPv6 one's, else all zero.
    endpoint local_endpoint() const;

    // This end as a responder to peers that its server introduces.
    std::vector<std::uint8_t> local_certificate;
    std::vector<std::uint8_t> local_peer_id;
    endpoint server_endpoint;
    std::atomic<std::int32_t> accept_mode{0};
    cookie_manager cookies;

private:
    std::unique_ptr<asio_netimpl> p_netio;
    std::unique_ptr<asio_netimpl> p_netio6;
    std::unique_ptr<net_manager> p_netmanager;
    std::int32_t session_cnt = 0;
    bool closed_ = false;
    bool ipv6_;
};

}  // namespace rtmfplib
