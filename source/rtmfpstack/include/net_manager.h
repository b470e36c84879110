#pragma once

namespace rtmfplib {

class asio_netimpl;

// The sockets of an arena that are bound, one slot per family; a slot stays
// empty when no socket of that family could be bound.
class net_manager {
public:
    asio_netimpl* ipv4 = nullptr;
    asio_netimpl* ipv6 = nullptr;

    asio_netimpl* socket_for(bool is_ipv6) const { return is_ipv6 ? ipv6 : ipv4; }
};

}  // namespace rtmfplib
