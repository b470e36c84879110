#include "Arena.h"

#include <glog/logging.h>

#include "asio_netimpl.h"
#include "net_manager.h"
#include "rtmfp_assert.h"

namespace rtmfplib {

Arena::Arena(impl::private_io& io, bool ipv6)
    : p_netio(std::make_unique<asio_netimpl>(io, true)),
      p_netio6(std::make_unique<asio_netimpl>(io, false)),
      p_netmanager(std::make_unique<net_manager>()),
      ipv6_(ipv6) {
    LOG(INFO) << "An arena object has been created";
}

Arena::~Arena() {
    if (session_cnt != 0) LOG(WARNING) << "There is still " << session_cnt << " session left";
    LOG(INFO) << "An arena object for session has been released";
}

void Arena::acquire() {
    if (session_cnt > 0) {
        ++session_cnt;
        return;
    }
    RTMFP_ASSERT(p_netmanager != nullptr, "");
    RTMFP_ASSERT(p_netio != nullptr, "");
    RTMFP_ASSERT(p_netio6 != nullptr, "");
    p_netio->open();
    if (ipv6_) p_netio6->open();
    // Both families on one port where the IPv4 bind succeeds; the IPv6
    // socket has a port of its own only when it is alone.
    if (p_netio->bind(0)) {
        p_netmanager->ipv4 = p_netio.get();
        if (ipv6_ && p_netio6->bind_like(*p_netio)) p_netmanager->ipv6 = p_netio6.get();
    } else if (ipv6_ && p_netio6->bind(0)) {
        p_netmanager->ipv6 = p_netio6.get();
    }
    ++session_cnt;
}

void Arena::release() {
    RTMFP_ASSERT(session_cnt > 0, "");
    if (--session_cnt == 0) close();
}

void Arena::close() {
    if (closed_) return;
    RTMFP_ASSERT(p_netmanager != nullptr, "");
    closed_ = true;
    p_netio->close();
    p_netio6->close();
    p_netmanager->ipv4 = nullptr;
    p_netmanager->ipv6 = nullptr;
}

asio_netimpl* Arena::socket_for(bool is_ipv6) const { return p_netmanager->socket_for(is_ipv6); }

endpoint Arena::local_endpoint() const {
    if (p_netmanager->ipv4) return p_netmanager->ipv4->local_endpoint();
    if (p_netmanager->ipv6) return p_netmanager->ipv6->local_endpoint();
    return endpoint{};
}

}  // namespace rtmfplib
