#include "asio_netimpl.h"

#include <glog/logging.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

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

// Datagrams one system call read ahead of the receives that take them. The
// kernel may hand over a run of datagrams of one sender as one buffer (UDP
// receive offload) with their common size in a control message; take()
// splits such a buffer into its datagrams again. A datagram larger than the
// caller's buffer is cut, as a receive into a smaller buffer would cut it.
struct read_ahead {
    static constexpr unsigned slots = 16;
    // The largest UDP payload: a coalesced run never exceeds it.
    static constexpr std::size_t slot_bytes = 65536;

    // Not zeroed: a page is touched only when a datagram first reaches it,
    // and a socket that receives little never pays for the rest.
    std::unique_ptr<std::uint8_t[]> data = std::make_unique_for_overwrite<std::uint8_t[]>(slots * slot_bytes);
    std::array<sockaddr_storage, slots> senders;
    std::array<iovec, slots> vectors;
    std::array<mmsghdr, slots> headers;
    std::array<std::array<char, CMSG_SPACE(sizeof(int))>, slots> controls;
    // The size of each datagram of a coalesced slot; 0 for a single datagram.
    std::array<std::size_t, slots> segment_sizes;
    unsigned count = 0;
    unsigned next = 0;
    // Where the next datagram of slot next starts.
    std::size_t offset = 0;

    bool empty() const { return next == count; }

    // 0, or the error of the read (EAGAIN: nothing waits).
    int fill(int fd) {
        for (unsigned i = 0; i < slots; ++i) {
            vectors[i] = iovec{data.get() + i * slot_bytes, slot_bytes};
            headers[i] = mmsghdr{};
            headers[i].msg_hdr.msg_name = &senders[i];
            headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_control = controls[i].data();
            headers[i].msg_hdr.msg_controllen = controls[i].size();
        }
        count = next = 0;
        offset = 0;
        const int read = recvmmsg(fd, headers.data(), slots, MSG_DONTWAIT, nullptr);
        if (read < 0) return errno;
        count = static_cast<unsigned>(read);
        for (unsigned i = 0; i < count; ++i) segment_sizes[i] = segment_size_of(headers[i].msg_hdr);
        return 0;
    }

    static std::size_t segment_size_of(msghdr& header) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != IPPROTO_UDP || c->cmsg_type != UDP_GRO) continue;
            int size = 0;
            std::memcpy(&size, CMSG_DATA(c), sizeof size);
            return size > 0 ? static_cast<std::size_t>(size) : 0;
        }
        return 0;
    }

    void take(std::uint8_t* buffer, std::size_t capacity, std::size_t& size, endpoint& from) {
        const mmsghdr& header = headers[next];
        const std::size_t total = header.msg_len;
        const std::size_t rest = total - offset;
        const std::size_t length = segment_sizes[next] ? std::min(segment_sizes[next], rest) : rest;
        size = std::min(length, capacity);
        std::memcpy(buffer, data.get() + next * slot_bytes + offset, size);
        from = from_sockaddr(senders[next], header.msg_hdr.msg_namelen);
        offset += length;
        if (offset >= total) {
            ++next;
            offset = 0;
        }
    }
};

// Destinations and headers of one batch of sends. A run of datagrams to one
// destination, all of one size but the last, which may be shorter, goes as
// one buffer that the kernel cuts into those datagrams (UDP segmentation
// offload): one pass through the network stack for the run instead of one
// per datagram. The datagrams on the wire are the same.
struct send_batch {
    static constexpr unsigned slots = 64;
    static constexpr unsigned most_datagrams = 256;
    static constexpr unsigned most_in_run = 64;
    // Below the largest UDP payload of either family.
    static constexpr std::size_t most_run_bytes = 65000;

    std::array<udp::endpoint, slots> to;
    std::array<iovec, most_datagrams> vectors;
    std::array<mmsghdr, slots> headers;
    std::array<std::array<char, CMSG_SPACE(sizeof(std::uint16_t))>, slots> controls;
    // How many datagrams each header carries.
    std::array<unsigned, slots> datagrams;

    // The headers filled; with runs false every header carries one datagram.
    unsigned fill(const asio_netimpl::outgoing* items, std::size_t count, bool runs) {
        unsigned used = 0;
        std::size_t item = 0;
        unsigned vector = 0;
        while (used < slots && item < count && vector < most_datagrams) {
            const unsigned in_run = runs ? run_length(items + item, count - item, most_datagrams - vector) : 1;
            to[used] = to_asio(*items[item].to);
            headers[used] = mmsghdr{};
            msghdr& h = headers[used].msg_hdr;
            h.msg_name = to[used].data();
            h.msg_namelen = static_cast<socklen_t>(to[used].size());
            h.msg_iov = &vectors[vector];
            h.msg_iovlen = in_run;
            for (unsigned i = 0; i < in_run; ++i)
                vectors[vector + i] = iovec{const_cast<std::uint8_t*>(items[item + i].data), items[item + i].size};
            if (in_run > 1) cut_into(h, controls[used], static_cast<std::uint16_t>(items[item].size));
            datagrams[used] = in_run;
            vector += in_run;
            item += in_run;
            ++used;
        }
        return used;
    }

    static unsigned run_length(const asio_netimpl::outgoing* items, std::size_t count, unsigned room) {
        const std::size_t size = items[0].size;
        if (size == 0 || size > 0xFFFF) return 1;
        const std::size_t limit = std::min<std::size_t>({count, room, most_in_run});
        std::size_t bytes = size;
        unsigned n = 1;
        while (n < limit && *items[n].to == *items[0].to && items[n].size != 0 && items[n].size <= size &&
               bytes + items[n].size <= most_run_bytes) {
            bytes += items[n].size;
            // A shorter datagram can only end a run.
            if (items[n++].size < size) break;
        }
        return n;
    }

    static void cut_into(msghdr& h, std::array<char, CMSG_SPACE(sizeof(std::uint16_t))>& control, std::uint16_t size) {
        control.fill(0);
        h.msg_control = control.data();
        h.msg_controllen = control.size();
        cmsghdr* c = CMSG_FIRSTHDR(&h);
        c->cmsg_level = IPPROTO_UDP;
        c->cmsg_type = UDP_SEGMENT;
        c->cmsg_len = CMSG_LEN(sizeof size);
        std::memcpy(CMSG_DATA(c), &size, sizeof size);
    }
};

}  // namespace

struct asio_netimpl::state {
    explicit state(boost::asio::io_context& io) : socket(io) {}
    udp::socket socket;
    // Made at the first receive that does not wait.
    std::unique_ptr<read_ahead> ahead;
    std::unique_ptr<send_batch> batch;
    // The kernel cuts runs of datagrams for this socket; off for good once
    // it says it cannot (a device without checksum offload).
    bool cuts_runs = true;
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
    // Runs of datagrams from one sender may arrive as one buffer; a kernel
    // without this option simply hands them over one by one.
    const int coalesce = 1;
    setsockopt(state_->socket.native_handle(), IPPROTO_UDP, UDP_GRO, &coalesce, sizeof coalesce);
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
        boost::asio::post(s->socket.get_executor(), [done = std::move(done), size, from] { done(0, size, from); });
        return;
    }
    // The receive waits for the socket and then reads a batch ahead: a
    // coalesced run would not fit the caller's buffer.
    s->socket.async_wait(udp::socket::wait_read, [this, buffer, capacity, done = std::move(done)](
                                                     const boost::system::error_code& error) mutable {
        if (error) {
            done(error.value(), 0, endpoint{});
            return;
        }
        std::size_t size = 0;
        endpoint from;
        const int failure = try_receive(buffer, capacity, size, from);
        if (failure == EAGAIN) {
            async_receive(buffer, capacity, std::move(done));
            return;
        }
        done(failure, failure ? 0 : size, failure ? endpoint{} : from);
    });
}

void asio_netimpl::async_send(const std::uint8_t* buffer, std::size_t size, const endpoint& to, send_done done) {
    ++*state_->sends_waiting;
    state_->socket.async_send_to(
        boost::asio::buffer(buffer, size), to_asio(to),
        [waiting = state_->sends_waiting, done = std::move(done)](const boost::system::error_code& error, std::size_t) {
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
    send_batch& batch = *s->batch;
    std::size_t handled = 0;
    // After a run failed, its datagrams are tried one by one, so each gets
    // its own result.
    bool one_by_one = false;
    while (handled < count) {
        const unsigned used = batch.fill(items + handled, count - handled, s->cuts_runs && !one_by_one);
        const int sent = sendmmsg(s->socket.native_handle(), batch.headers.data(), used, MSG_DONTWAIT);
        if (sent > 0) {
            for (int h = 0; h < sent; ++h)
                for (unsigned i = 0; i < batch.datagrams[h]; ++i) items[handled++].error = 0;
            one_by_one = false;
            continue;
        }
        const int error = sent < 0 ? errno : EAGAIN;
        if (would_block(error)) break;
        if (batch.datagrams[0] > 1) {
            if (error == EIO) {
                LOG(INFO) << "The network does not cut runs of datagrams; they go one by one";
                s->cuts_runs = false;
            }
            one_by_one = true;
            continue;
        }
        // This datagram failed; the ones after it are still tried.
        items[handled++].error = error;
        one_by_one = false;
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
