#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "Arena.h"
#include "NetIO_Handler.h"
#include "tests/rtmfp/PacketPathRig.h"

namespace {

using namespace rtmfplib;
using rtmfptest::PacketPathRig;

// A plain UDP socket on 127.0.0.1 that stands for the far end.
class LoopbackPeer {
public:
    LoopbackPeer() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address = at(0);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        timeval wait{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // Room for every datagram of a test at once.
        const int room = 4 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    ~LoopbackPeer() { close(fd_); }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    std::uint16_t port() const { return port_; }

    // A datagram of 64 bytes whose first four carry index.
    void send_numbered(std::uint32_t index, std::uint16_t to_port) {
        std::uint8_t payload[64] = {};
        std::memcpy(payload, &index, sizeof index);
        const sockaddr_in address = at(to_port);
        sendto(fd_, payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }

    // The index of the next datagram; -1 when none came (waiting: up to 5 s).
    long receive_numbered(bool wait) { return receive_sized(wait).first; }

    // The index and the size of the next datagram; -1 when none came.
    std::pair<long, long> receive_sized(bool wait) {
        std::uint8_t payload[65536];
        const ssize_t size = recv(fd_, payload, sizeof payload, wait ? 0 : MSG_DONTWAIT);
        if (size < 4) return {-1, size};
        std::uint32_t index = 0;
        std::memcpy(&index, payload, sizeof index);
        return {index, size};
    }

    // Datagrams of the given sizes, numbered from first, handed to the
    // kernel as one buffer that it cuts into datagrams of the first's size.
    void send_as_one_run(std::uint32_t first, const std::vector<std::uint16_t>& sizes, std::uint16_t to_port) {
        std::vector<std::uint8_t> run;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::vector<std::uint8_t> datagram(sizes[i], static_cast<std::uint8_t>(i));
            const std::uint32_t index = first + static_cast<std::uint32_t>(i);
            std::memcpy(datagram.data(), &index, sizeof index);
            run.insert(run.end(), datagram.begin(), datagram.end());
        }
        sockaddr_in address = at(to_port);
        iovec vector{run.data(), run.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
        msghdr message{};
        message.msg_name = &address;
        message.msg_namelen = sizeof address;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_UDP;
        c->cmsg_type = UDP_SEGMENT;
        c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
        std::memcpy(CMSG_DATA(c), &sizes[0], sizeof(std::uint16_t));
        ASSERT_EQ(sendmsg(fd_, &message, 0), static_cast<ssize_t>(run.size())) << std::strerror(errno);
    }

private:
    static sockaddr_in at(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int fd_;
    std::uint16_t port_ = 0;
};

std::uint32_t index_of(const task::datagram& datagram) {
    std::uint32_t index = 0;
    std::memcpy(&index, datagram.buffer.data(), sizeof index);
    return index;
}

// The rig's sockets with what they receive and what their sends complete
// with taken before decryption and the terminal stage.
struct SocketBatches : ::testing::Test {
    SocketBatches() {
        arena.acquire();
        handler_t::connect(rig.iorecv.received_out, received_queue, received.in);
        handler_t::connect(rig.netio.sent_out, completed_queue, completed.in);
        handler_t::connect(to_send, rig.to_netio_send, rig.netio.send_in);
        received.on_task = [this](task::datagram_in& d) {
            received_indices.push_back(index_of(d));
            received_sizes.push_back(d.size);
            senders.push_back(d.peer.port);
        };
        completed.on_task = [this](task::datagram_out& d) { completions.emplace_back(index_of(d), d.error); };
    }
    ~SocketBatches() override { arena.release(); }

    void send_from_arena(std::uint32_t index, std::uint16_t to_port, std::uint32_t size = 64) {
        handler_t::pending_task<task::datagram_out> datagram(to_send);
        datagram->arena = rig.ref(arena);
        datagram->peer.set_ipv4(INADDR_LOOPBACK);
        datagram->peer.port = to_port;
        std::memset(datagram->buffer.data(), static_cast<int>(index), size);
        std::memcpy(datagram->buffer.data(), &index, sizeof index);
        datagram->size = size;
        datagram.push();
        to_send.notify();
    }

    PacketPathRig rig;
    Arena& arena = rig.add_arena();
    impl::cache_queue_singlethread_t<task::datagram_in> received_queue{rig.datagram_in_pool};
    impl::cache_queue_singlethread_t<task::datagram_out> completed_queue{rig.datagram_out_pool};
    rtmfptest::Sink<task::datagram_in> received;
    rtmfptest::Sink<task::datagram_out> completed;
    handler_t::queue_adapter<task::datagram_out> to_send;
    std::vector<std::uint32_t> received_indices;
    std::vector<std::uint32_t> received_sizes;
    std::vector<std::uint16_t> senders;
    std::vector<std::pair<std::uint32_t, std::int32_t>> completions;
};

// Datagrams that wait on the socket are taken many per poll, but never more
// than the share that lets a poll end (and the timers run); none is lost,
// doubled or reordered across the batches read ahead.
TEST_F(SocketBatches, WaitingDatagramsArriveInOrderABoundedShareEachPoll) {
    LoopbackPeer far;
    const std::uint16_t port = arena.local_endpoint().port;
    rig.start_receiving(arena, false);
    std::vector<std::uint32_t> expected;
    std::size_t most_in_one_poll = 0;
    for (std::uint32_t burst = 0; burst < 4; ++burst) {
        for (std::uint32_t i = 0; i < 300; ++i) {
            far.send_numbered(burst * 300 + i, port);
            expected.push_back(burst * 300 + i);
        }
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (received_indices.size() < expected.size() && std::chrono::steady_clock::now() < give_up) {
            const std::size_t before = received_indices.size();
            if (rig.poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            most_in_one_poll = std::max(most_in_one_poll, received_indices.size() - before);
        }
    }
    EXPECT_EQ(received_indices, expected);
    EXPECT_TRUE(std::all_of(senders.begin(), senders.end(), [&](std::uint16_t p) { return p == far.port(); }));
    // The one receive that waited completes, then the share of the poll.
    EXPECT_LE(most_in_one_poll, impl::NetIO_Handler::receives_per_poll + 1);
    EXPECT_GT(most_in_one_poll, 1u);
}

// Sends gathered in one pass go out at the latest when the poll ends (a poll
// with nothing ready included), in their order; one that the socket refuses
// fails alone, and each completes exactly once.
TEST_F(SocketBatches, GatheredSendsLeaveInOrderByThePollsEndAndAFailureStaysAlone) {
    LoopbackPeer far;
    const std::uint32_t refused = 150;
    send_from_arena(0, far.port());
    EXPECT_EQ(far.receive_numbered(false), -1) << "a lone send waits for the end of the poll";
    for (std::uint32_t i = 1; i < 300; ++i) send_from_arena(i, i == refused ? 0 : far.port());
    rig.poll();

    std::vector<long> arrived;
    for (std::uint32_t i = 0; i < 299; ++i) arrived.push_back(far.receive_numbered(true));
    std::vector<long> expected;
    for (std::uint32_t i = 0; i < 300; ++i)
        if (i != refused) expected.push_back(i);
    EXPECT_EQ(arrived, expected);

    ASSERT_EQ(completions.size(), 300u);
    for (std::uint32_t i = 0; i < 300; ++i) {
        EXPECT_EQ(completions[i].first, i);
        EXPECT_EQ(completions[i].second != 0, i == refused) << "datagram " << i;
    }
    EXPECT_EQ(rig.datagram_out_pool.made(), rig.datagram_out_pool.free_count());
}

// Runs of datagrams of one size to one destination leave the socket
// together; whatever breaks a run (another size, another destination, a
// shorter last one) the far ends receive exactly the datagrams sent, each
// with its own size and in order.
TEST_F(SocketBatches, RunsOfDatagramsArriveAsTheDatagramsTheyWere) {
    LoopbackPeer a, b;
    struct sent_datagram {
        std::uint16_t port;
        std::uint32_t size;
    };
    std::vector<sent_datagram> plan;
    for (int i = 0; i < 70; ++i) plan.push_back({a.port(), 1280});  // longer than one run may be
    plan.push_back({a.port(), 900});                                // a shorter one ends a run
    plan.push_back({a.port(), 1280});
    plan.push_back({b.port(), 1280});  // another destination in between
    plan.push_back({a.port(), 1280});
    plan.push_back({a.port(), 1296});  // a longer one starts a new run
    plan.push_back({a.port(), 1296});
    for (int i = 0; i < 3; ++i) plan.push_back({b.port(), 33});
    plan.push_back({b.port(), 4});
    for (std::uint32_t i = 0; i < plan.size(); ++i) send_from_arena(i, plan[i].port, plan[i].size);
    rig.poll();

    std::vector<std::pair<long, long>> expected_a, expected_b, arrived_a, arrived_b;
    for (std::uint32_t i = 0; i < plan.size(); ++i)
        (plan[i].port == a.port() ? expected_a : expected_b).emplace_back(i, plan[i].size);
    for (std::size_t i = 0; i < expected_a.size(); ++i) arrived_a.push_back(a.receive_sized(true));
    for (std::size_t i = 0; i < expected_b.size(); ++i) arrived_b.push_back(b.receive_sized(true));
    EXPECT_EQ(arrived_a, expected_a);
    EXPECT_EQ(arrived_b, expected_b);
    EXPECT_EQ(a.receive_numbered(false), -1);
    EXPECT_EQ(b.receive_numbered(false), -1);
    ASSERT_EQ(completions.size(), plan.size());
    for (std::uint32_t i = 0; i < plan.size(); ++i) EXPECT_EQ(completions[i], std::make_pair(i, 0)) << i;
}

// A run the far end handed over as one buffer may reach the socket whole; it
// is taken apart into its datagrams again, whether the receive was waiting
// or found it ready, and datagrams around it keep their places.
TEST_F(SocketBatches, ARunSentAsOneBufferIsReceivedAsItsDatagrams) {
    LoopbackPeer far;
    const std::uint16_t port = arena.local_endpoint().port;
    rig.start_receiving(arena, false);
    rig.poll();  // the first receive now waits for the socket

    std::vector<std::uint32_t> expected_sizes;
    auto send_run = [&](std::uint32_t first, const std::vector<std::uint16_t>& sizes) {
        far.send_as_one_run(first, sizes, port);
        expected_sizes.insert(expected_sizes.end(), sizes.begin(), sizes.end());
    };
    send_run(0, std::vector<std::uint16_t>(40, 1280));
    far.send_numbered(40, port);
    expected_sizes.push_back(64);
    std::vector<std::uint16_t> with_short_end(9, 1000);
    with_short_end.push_back(17);
    send_run(41, with_short_end);
    send_run(51, {600});

    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received_indices.size() < expected_sizes.size() && std::chrono::steady_clock::now() < give_up)
        if (rig.poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::uint32_t> expected_indices(expected_sizes.size());
    for (std::uint32_t i = 0; i < expected_indices.size(); ++i) expected_indices[i] = i;
    EXPECT_EQ(received_indices, expected_indices);
    EXPECT_EQ(received_sizes, expected_sizes);
    EXPECT_TRUE(std::all_of(senders.begin(), senders.end(), [&](std::uint16_t p) { return p == far.port(); }));
}

}  // namespace
