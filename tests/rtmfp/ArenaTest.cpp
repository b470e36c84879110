#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "asio_netimpl.h"
#include "rtmfp_crypt.h"
#include "rtmfp_generate.h"
#include "simple_sink.h"
#include "tests/rtmfp/PacketPathRig.h"
#include "tests/rtmfp/RtmfpTestSupport.h"
#include "tests/support/MemoryBound.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rtmfplib;
using bytes = std::vector<std::uint8_t>;
using rtmfptest::PacketPathRig;

// Polls the rig until done() holds or seconds of real time pass.
bool poll_until(PacketPathRig& rig, const std::function<bool()>& done, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (rig.poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string ss_lines_for(std::uint16_t port) {
    std::string output;
    testsupport::runCommand("ss -uan", &output);
    std::string lines;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        if (line.find(":" + std::to_string(port) + " ") != std::string::npos) lines += line + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// A sessionless packet of the given chunks, sealed with the default key.
bytes sealed(const std::vector<std::pair<std::uint8_t, bytes>>& chunks, std::uint32_t sid = 0) {
    task::workdata_out packet;
    byte_writer writer = generate::packet_writer(packet.data.data(), 0, false);
    packet_header header;
    fill_sessionless_header(header);
    generate::put_header(writer, header);
    for (const auto& [type, body] : chunks) {
        byte_writer chunk_body = generate::chunk_body_writer(writer);
        chunk_body.write_bytes(body.data(), static_cast<std::uint32_t>(body.size()));
        generate::close_chunk(writer, type, chunk_body);
    }
    packet.length = writer.written();
    packet.session_id = sid;
    task::datagram_out datagram;
    EXPECT_TRUE(Encryption::create_default()->seal_packet(packet, datagram));
    return bytes(datagram.buffer.begin(), datagram.buffer.begin() + datagram.size);
}

bytes ihello_body(std::uint8_t tag) {
    bytes body(64);
    byte_writer writer(body.data(), 64);
    generate::put_ihello(writer, {0x0A, {'r', 't', 'm', 'f', 'p'}, bytes(16, tag)});
    body.resize(writer.written());
    return body;
}

std::string hex_text(const bytes& b) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t v : b) {
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

// Freed memory a sanitizer keeps in quarantine is given back first, so only
// what is still held counts.
long resident_kib() {
    testsupport::emptySanitizerQuarantine();
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Counts the stack's log lines that hold given texts, keeping nothing else.
class LineCounter : public simple_sink {
public:
    explicit LineCounter(std::vector<std::string> texts) : texts_(std::move(texts)), counts_(texts_.size()) {
        set_log_sink(this);
    }
    ~LineCounter() override { remove_log_sink(this); }
    void on_log(std::uint32_t, const char* text, std::int32_t length) override {
        const std::string_view line(text, static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < texts_.size(); ++i)
            if (line.find(texts_[i]) != std::string_view::npos) ++counts_[i];
    }
    int count(std::size_t i) const { return counts_[i].load(); }

private:
    std::vector<std::string> texts_;
    std::vector<std::atomic<int>> counts_;
};

// Sends every datagram of a hex file rounds times to each address, with
// random garbage and runts between them, then the marker a few times.
const char* hostile_sender = R"(
import random, socket, sys, time
datagrams = [bytes.fromhex(l.strip()) for l in open(sys.argv[1]) if l.strip()]
marker = bytes.fromhex(open(sys.argv[2]).read().strip())
port, rounds = int(sys.argv[3]), int(sys.argv[4])
random.seed(35)
targets = [(socket.AF_INET, ('127.0.0.1', port)), (socket.AF_INET6, ('::1', port))]
sockets = [(socket.socket(family, socket.SOCK_DGRAM), address) for family, address in targets]
sent = 0
for r in range(rounds):
    for s, address in sockets:
        for d in datagrams:
            s.sendto(d, address)
        s.sendto(bytes(random.getrandbits(8) for _ in range(random.randint(0, 2100))), address)
        s.sendto(b'', address)
        sent += len(datagrams) + 2
        if sent % 50 < len(datagrams) + 2:
            time.sleep(0.002)
for i in range(20):
    for s, address in sockets:
        s.sendto(marker, address)
    time.sleep(0.05)
)";

struct ArenaSockets : ::testing::Test {
    PacketPathRig rig;
    Arena* arena = &rig.add_arena();
};

TEST_F(ArenaSockets, BindsBothFamiliesOnOnePortUntilTheLastSessionGoes) {
    arena->acquire();
    arena->acquire();
    const std::uint16_t port = arena->local_endpoint().port;
    ASSERT_NE(port, 0);
    ASSERT_NE(arena->socket_for(true), nullptr);
    EXPECT_EQ(arena->socket_for(true)->local_endpoint().port, port);
    const std::string bound = ss_lines_for(port);
    EXPECT_NE(bound.find("0.0.0.0:" + std::to_string(port)), std::string::npos) << bound;
    EXPECT_NE(bound.find("[::]:" + std::to_string(port)), std::string::npos) << bound;

    arena->release();
    EXPECT_FALSE(arena->closed());
    arena->release();
    EXPECT_TRUE(arena->closed());
    EXPECT_EQ(arena->socket_for(false), nullptr);
    EXPECT_EQ(ss_lines_for(port), "");
}

TEST_F(ArenaSockets, ReceivesOnBothFamiliesAndDropsRunts) {
    rtmfptest::LogRecorder log;
    arena->acquire();
    const std::uint16_t port = arena->local_endpoint().port;
    rig.start_receiving(*arena, false);
    rig.start_receiving(*arena, true);
    std::vector<endpoint> senders;
    rig.responder_sink.on_task = [&](task::handshake_resp& t) { senders.push_back(t.peer); };

    testsupport::TempDir dir;
    testsupport::writeFile(dir / "send.py",
                           "import socket, sys\n"
                           "p = int(sys.argv[1])\n"
                           "d = bytes.fromhex(sys.argv[2])\n"
                           "socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b'12345', ('127.0.0.1', p))\n"
                           "socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(d, ('127.0.0.1', p))\n"
                           "socket.socket(socket.AF_INET6, socket.SOCK_DGRAM).sendto(d, ('::1', p))\n");
    ASSERT_EQ(testsupport::runCommand("/usr/bin/python3 " + (dir / "send.py").string() + " " + std::to_string(port) +
                                      " " + hex_text(sealed({{0x30, ihello_body(1)}}))),
              0);
    ASSERT_TRUE(poll_until(rig, [&] { return senders.size() == 2; }));
    EXPECT_EQ(log.containing("Fail pack, size 5").size(), 1u);
    EXPECT_EQ(senders[0].is_ipv6 + senders[1].is_ipv6, 1);
    EXPECT_EQ(endpoint_to_string(senders[senders[0].is_ipv6 ? 1 : 0]).rfind("127.0.0.1:", 0), 0u);

    // The arena's own packets go out of its sockets: one to itself.
    handler_t::queue_adapter<task::handshake_nosess_out> to_merge;
    handler_t::connect(to_merge, rig.nosess_to_merge, rig.merge.handshake_nosess_in);
    handler_t::pending_task<task::handshake_nosess_out> reply(to_merge);
    reply->arena = rig.ref(*arena);
    reply->peer.is_ipv6 = 1;
    reply->peer.address[15] = 1;
    reply->peer.port = port;
    reply->chunk = chunk::rhello{{1}, {2}, {3}};
    reply.push();
    ASSERT_TRUE(poll_until(rig, [&] { return rig.initiator_sink.count == 1; }));

    // After the last session the pending receives end quietly.
    arena->release();
    rig.poll();
    rig.poll();
    EXPECT_TRUE(log.containing("SOCKET ERROR").empty());
    EXPECT_TRUE(log.containing("Send datagram fail").empty());
    EXPECT_EQ(rig.datagram_in_pool.made(), rig.datagram_in_pool.free_count());
}

TEST_F(ArenaSockets, DatagramsForAFamilyWithoutASocketGoBackToTheirPool) {
    rtmfptest::LogRecorder log;
    // Never acquired: no socket of either family.
    rig.start_receiving(*arena, true);
    EXPECT_EQ(log.containing("current network stack not support ipv6").size(), 1u);
    EXPECT_EQ(rig.datagram_in_pool.made(), rig.datagram_in_pool.free_count());

    handler_t::queue_adapter<task::datagram_out> to_send;
    handler_t::connect(to_send, rig.to_netio_send, rig.netio.send_in);
    handler_t::pending_task<task::datagram_out> datagram(to_send);
    datagram->arena = rig.ref(*arena);
    datagram->size = 20;
    datagram.push();
    to_send.notify();
    EXPECT_EQ(log.containing("current network stack not support ipv4").size(), 1u);
    EXPECT_EQ(rig.datagram_out_pool.made(), rig.datagram_out_pool.free_count());
}

// Every kind of bad datagram at once, over and over, on both families: the
// stack keeps receiving, every task goes back to its pool and the process
// does not grow.
TEST_F(ArenaSockets, AHostileSenderLeavesTheStackRunningAndItsMemoryFlat) {
    LineCounter lines(
        {"Fail pack, size", "Catch handler error", "Catch unexpected error", "SOCKET ERROR", "were not logged"});
    arena->acquire();
    const std::uint16_t port = arena->local_endpoint().port;
    rig.start_receiving(*arena, false);
    rig.start_receiving(*arena, true);

    const bytes ping = {0x01, 0x02};
    bytes bad_checksum = sealed({{0x01, ping}});
    bad_checksum[14] ^= 0x01;
    const bytes whole = sealed({{0x01, ping}, {0x01, ping}});
    bytes huge_range = {0x05, 0x00, 0x0A};
    for (int i = 0; i < 100; ++i) huge_range.insert(huge_range.end(), {0x00, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F});
    const std::vector<bytes> hostile = {
        bad_checksum,
        sealed({{0x01, ping}}, 12345),
        sealed({{0x01, ping}, {0x7F, {}}}),
        sealed({{0x30, ihello_body(2)}, {0x30, ihello_body(3)}}),
        whole,
        bytes(whole.begin(), whole.end() - 3),
        bytes(whole.begin(), whole.begin() + 4 + 8),
        sealed({{0x51, huge_range}}),
        sealed({{0x50, bytes(1200, 0xFF)}}),
        sealed({{0x38, {0, 0, 0, 2, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}}}),
        sealed({{0x30, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}}}),
        sealed({{0x10, {0x80, 0x01, 0x01, 0x00, 0x7F}}}),
        bytes(3000, 0x33),
        bytes(5, 0x00),
    };
    const bytes marker = sealed({{0x30, ihello_body(0xEE)}});
    bool marker_seen = false;
    rig.responder_sink.on_task = [&](task::handshake_resp& t) {
        const auto& tag = std::get<chunk::ihello>(t.chunk).tag;
        if (!tag.empty() && tag[0] == 0xEE) marker_seen = true;
    };

    testsupport::TempDir dir;
    std::string listing;
    for (const bytes& d : hostile) listing += hex_text(d) + "\n";
    testsupport::writeFile(dir / "hostile.hex", listing);
    testsupport::writeFile(dir / "marker.hex", hex_text(marker));
    testsupport::writeFile(dir / "send.py", hostile_sender);
    const auto run_sender = [&](int rounds) {
        marker_seen = false;
        std::atomic<bool> finished{false};
        std::thread sender([&] {
            testsupport::runCommand("/usr/bin/python3 " + (dir / "send.py").string() + " " +
                                    (dir / "hostile.hex").string() + " " + (dir / "marker.hex").string() + " " +
                                    std::to_string(port) + " " + std::to_string(rounds));
            finished = true;
        });
        const bool done = poll_until(
            rig, [&] { return finished && marker_seen; }, 60);
        sender.join();
        return done;
    };

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(run_sender(20));
    const std::size_t packets_made = rig.workdata_in_pool.made();
    const std::size_t datagrams_made = rig.datagram_in_pool.made();
    const long resident_before = resident_kib();
    ASSERT_TRUE(run_sender(300));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    // Thousands of bad datagrams, but the log takes about ten lines of each
    // kind a second and counts the rest.
    const int most_lines = 10 * static_cast<int>(seconds.count() + 2);
    EXPECT_GT(lines.count(0), 0);
    EXPECT_LE(lines.count(0), most_lines);
    EXPECT_GT(lines.count(1), 0);
    EXPECT_LE(lines.count(1), most_lines);
    EXPECT_GT(lines.count(4), 0);
    EXPECT_EQ(lines.count(2), 0);
    EXPECT_EQ(lines.count(3), 0);
    // One receive per socket: the pools do not grow with the traffic.
    EXPECT_EQ(rig.workdata_in_pool.made(), packets_made);
    EXPECT_EQ(rig.datagram_in_pool.made(), datagrams_made);
    EXPECT_LE(rig.datagram_in_pool.made(), 4u);
    EXPECT_EQ(rig.workdata_in_pool.made(), rig.workdata_in_pool.free_count());
    EXPECT_LT(resident_kib() - resident_before, testsupport::memoryBoundKiB(2048));
}

}  // namespace
