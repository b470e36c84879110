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

// The same without the log line, for datagrams already checked once.
asio_netimpl* quiet_socket_of(const task::datagram& datagram) {
    return datagram.arena ? datagram.arena->socket_for(datagram.peer.is_ipv6 != 0) : nullptr;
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

std::uint32_t NetIO_Handler::commit() {
    receive_budget_ = receives_per_poll;
    return received_out.notify() + sent_out.notify();
}

void NetIO_Handler::receive_done(task::datagram_in& datagram, int error, std::size_t size, const endpoint& from,
                                 bool is_ipv6) {
    if (is_unreachable_report(error)) error = 0;
    datagram.error = error;
    datagram.size = static_cast<std::uint32_t>(size);
    if (!error && size > 0) datagram.peer = from;
    datagram.peer.is_ipv6 = is_ipv6;
    received_out.push(&datagram);
}

handler_t::handled NetIO_Handler::start_receive(task::datagram_in& datagram) {
    asio_netimpl* socket = socket_of(datagram);
    if (!socket) return handler_t::handled::finished;
    const bool is_ipv6 = datagram.peer.is_ipv6 != 0;
    if (receive_budget_ > 0) {
        std::size_t size = 0;
        endpoint from;
        const int error = socket->try_receive(datagram.buffer.data(), datagram.buffer.size(), size, from);
        if (error != EAGAIN) {
            --receive_budget_;
            receive_done(datagram, error, size, from, is_ipv6);
            return handler_t::handled::handed_on;
        }
    }
    std::weak_ptr<NetIO_Handler*> alive = alive_;
    socket->async_receive(datagram.buffer.data(), datagram.buffer.size(),
                          [alive, task = &datagram, is_ipv6](int error, std::size_t size, const endpoint& from) {
                              auto stage = alive.lock();
                              if (!stage || !*stage) return;
                              (*stage)->receive_done(*task, error, size, from, is_ipv6);
                          });
    return handler_t::handled::handed_on;
}

handler_t::handled NetIO_Handler::start_send(task::datagram_out& datagram) {
    if (!socket_of(datagram)) return handler_t::handled::finished;
    gathered_.push_back(&datagram);
    if (gathered_.size() >= sends_per_flush) flush_sends();
    return handler_t::handled::handed_on;
}

void NetIO_Handler::send_done(task::datagram_out& datagram, int error) {
    datagram.error = error;
    sent_out.push(&datagram);
}

void NetIO_Handler::send_later(task::datagram_out& datagram) {
    std::weak_ptr<NetIO_Handler*> alive = alive_;
    const std::size_t size = std::min<std::size_t>(datagram.size, datagram.buffer.size());
    quiet_socket_of(datagram)->async_send(datagram.buffer.data(), size, datagram.peer,
                                          [alive, task = &datagram](int error) {
                                              auto stage = alive.lock();
                                              if (stage && *stage) (*stage)->send_done(*task, error);
                                          });
}

std::uint32_t NetIO_Handler::flush_sends() {
    if (gathered_.empty() || !flushing_.empty()) return 0;
    flushing_.swap(gathered_);
    std::uint32_t sent = 0;
    // Runs of datagrams for one socket go out together.
    for (std::size_t first = 0; first < flushing_.size();) {
        asio_netimpl* socket = quiet_socket_of(*flushing_[first]);
        std::size_t end = first + 1;
        while (end < flushing_.size() && quiet_socket_of(*flushing_[end]) == socket) ++end;
        if (!socket || !socket->is_open()) {
            // The arena closed or let its socket go since the send was
            // gathered.
            for (std::size_t i = first; i < end; ++i) send_done(*flushing_[i], EBADF);
            first = end;
            continue;
        }
        auto& items = outgoing_;
        items.clear();
        for (std::size_t i = first; i < end; ++i) {
            task::datagram_out& d = *flushing_[i];
            items.push_back({d.buffer.data(), std::min<std::size_t>(d.size, d.buffer.size()), &d.peer, 0});
        }
        const std::size_t handled = socket->send_now(items.data(), items.size());
        for (std::size_t i = 0; i < handled; ++i) send_done(*flushing_[first + i], items[i].error);
        for (std::size_t i = first + handled; i < end; ++i) send_later(*flushing_[i]);
        sent += static_cast<std::uint32_t>(handled);
        first = end;
    }
    flushing_.clear();
    sent_out.notify();
    return sent;
}

}  // namespace rtmfplib::impl
