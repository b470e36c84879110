#include "NetIO_Handler.h"

#include <glog/logging.h>

#include <algorithm>

#include "Arena.h"
#include "asio_netimpl.h"

namespace rtmfplib::impl {

namespace {

const char* family_name(bool is_ipv6) { return is_ipv6 ? "ipv6" : "ipv4"; }

// Reset and refused come from ICMP errors of earlier sends: the socket still
// receives, so they count as an empty datagram.
bool is_unreachable_report(int error) {
    return error == 54 || error == 61 || error == 10054 || error == 10061 || error == ECONNRESET ||
           error == ECONNREFUSED;
}

// The arena's socket for the datagram's family; a datagram for a family the
// arena has no socket of goes back to its pool.
asio_netimpl* socket_of(const task::datagram& datagram) {
    const bool is_ipv6 = datagram.peer.is_ipv6 != 0;
    asio_netimpl* socket = datagram.arena ? datagram.arena->socket_for(is_ipv6) : nullptr;
    if (!socket) LOG(INFO) << "current network stack not support " << family_name(is_ipv6);
    return socket;
}

}  // namespace

NetIO_Handler::NetIO_Handler()
    : receive_in(*this, [this](task::datagram_in& d) { return start_receive(d); }),
      send_in(*this, [this](task::datagram_out& d) { return start_send(d); }),
      alive_(std::make_shared<NetIO_Handler*>(this)) {
    declare_outqueue(received_out);
    declare_outqueue(sent_out);
}

NetIO_Handler::~NetIO_Handler() { *alive_ = nullptr; }

std::uint32_t NetIO_Handler::commit() { return received_out.notify() + sent_out.notify(); }

handler_t::handled NetIO_Handler::start_receive(task::datagram_in& datagram) {
    asio_netimpl* socket = socket_of(datagram);
    if (!socket) return handler_t::handled::finished;
    const bool is_ipv6 = datagram.peer.is_ipv6 != 0;
    std::weak_ptr<NetIO_Handler*> alive = alive_;
    socket->async_receive(datagram.buffer.data(), datagram.buffer.size(),
                          [alive, task = &datagram, is_ipv6](int error, std::size_t size, const endpoint& from) {
                              auto stage = alive.lock();
                              if (!stage || !*stage) return;
                              if (is_unreachable_report(error)) error = 0;
                              task->error = error;
                              task->size = static_cast<std::uint32_t>(size);
                              if (!error && size > 0) task->peer = from;
                              task->peer.is_ipv6 = is_ipv6;
                              (*stage)->received_out.push(task);
                          });
    return handler_t::handled::handed_on;
}

handler_t::handled NetIO_Handler::start_send(task::datagram_out& datagram) {
    asio_netimpl* socket = socket_of(datagram);
    if (!socket) return handler_t::handled::finished;
    std::weak_ptr<NetIO_Handler*> alive = alive_;
    const std::size_t size = std::min<std::size_t>(datagram.size, datagram.buffer.size());
    socket->async_send(datagram.buffer.data(), size, datagram.peer, [alive, task = &datagram](int error) {
        auto stage = alive.lock();
        if (!stage || !*stage) return;
        task->error = error;
        (*stage)->sent_out.push(task);
    });
    return handler_t::handled::handed_on;
}

}  // namespace rtmfplib::impl
