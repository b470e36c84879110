#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "rtmfp_crypt.h"
#include "rtmfp_generate.h"
#include "tests/rtmfp/PacketPathRig.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

namespace {

using namespace rtmfplib;
using bytes = std::vector<std::uint8_t>;
using rtmfptest::PacketPathRig;
using rtmfptest::PacketSession;

// A plain packet: header, then chunks, sealed into datagram bytes.
class PacketBuilder {
public:
    explicit PacketBuilder(std::uint8_t mode = 3) {
        packet_header header;
        header.mode = mode;
        header.has_timestamp = true;
        header.timestamp = 77;
        writer_ = generate::packet_writer(packet_.data.data(), 0, false);
        generate::put_header(writer_, header);
    }

    PacketBuilder& chunk(std::uint8_t type, const std::function<void(byte_writer&)>& put) {
        byte_writer body = generate::chunk_body_writer(writer_);
        put(body);
        generate::close_chunk(writer_, type, body);
        return *this;
    }
    PacketBuilder& raw(const bytes& b) {
        writer_.write_bytes(b.data(), static_cast<std::uint32_t>(b.size()));
        return *this;
    }

    bytes seal(std::uint32_t sid, Encryption& keys) {
        packet_.length = writer_.written();
        packet_.session_id = sid;
        task::datagram_out datagram;
        EXPECT_TRUE(keys.seal_packet(packet_, datagram));
        return bytes(datagram.buffer.begin(), datagram.buffer.begin() + datagram.size);
    }
    bytes seal_default(std::uint32_t sid = 0) { return seal(sid, *Encryption::create_default()); }

private:
    task::workdata_out packet_;
    byte_writer writer_;
};

const chunk::ihello some_ihello{0x0A, {'u', 'r', 'l'}, bytes(16, 0x11)};

void put_some_ihello(byte_writer& w) { generate::put_ihello(w, some_ihello); }
void put_some_ping(byte_writer& w) { generate::put_ping(w, {1, 2, 3}); }

// Two ends' sessions with keys from one agreement, in one rig: session 2 is
// the initiator, 3 the responder.
struct PacketPath : ::testing::Test {
    PacketPath() {
        arena = &rig.add_arena();
        session_keys keys_a;
        session_keys keys_b;
        const bytes secret(128, 0x42);
        derive_session_keys(secret, {'b'}, {'a'}, keys_a);
        derive_session_keys(secret, {'a'}, {'b'}, keys_b);
        for (const auto& [sid, keys, initiator] : {std::tuple{2u, keys_a, true}, std::tuple{3u, keys_b, false}}) {
            PacketSession& session = rig.add_session(sid);
            session.initiator = initiator;
            session.far_sid = sid == 2 ? 3 : 2;
            session.far.set_ipv4(0x7F000001);
            session.arena_ref = rig.ref(*arena);
            session.encrypt_keys = std::make_unique<Encryption>();
            session.decrypt_keys = std::make_unique<Decryption>();
            EXPECT_TRUE(session.encrypt_keys->assign(keys));
            EXPECT_TRUE(session.decrypt_keys->assign(keys));
            session.open = std::make_unique<OpenSession>(sid, initiator, SessionTimeouts{}, clock);
            (initiator ? a : b) = &session;
        }
        rig.capture_sent(
            [this](task::datagram_out& d) { sent.emplace_back(d.buffer.begin(), d.buffer.begin() + d.size); });
    }

    void receive(const bytes& datagram) {
        rig.receive(datagram.data(), static_cast<std::uint32_t>(datagram.size()), arena);
    }

    // Every task went back to its pool.
    void expect_all_tasks_returned() {
        EXPECT_EQ(rig.workdata_in_pool.made(), rig.workdata_in_pool.free_count());
        EXPECT_EQ(rig.datagram_in_pool.made(), rig.datagram_in_pool.free_count());
    }

    rtmfptest::ManualClock clock;
    PacketPathRig rig;
    Arena* arena = nullptr;
    PacketSession* a = nullptr;
    PacketSession* b = nullptr;
    std::vector<bytes> sent;
};

TEST_F(PacketPath, HandshakeChunksUnderTheDefaultKeyReachTheirStagesWithTheArena) {
    std::vector<bool> with_arena;
    rig.responder_sink.on_task = [&](task::handshake_resp& t) { with_arena.push_back(t.arena.get() == arena); };
    // Two handshake chunks in one packet both arrive.
    receive(PacketBuilder().chunk(0x30, put_some_ihello).chunk(0x30, put_some_ihello).seal_default());
    EXPECT_EQ(with_arena, (std::vector<bool>{true, true}));

    receive(PacketBuilder()
                .chunk(0x70,
                       [](byte_writer& w) {
                           generate::put_rhello(w, {{1}, {2, 2}, {3, 3, 3}});
                       })
                .chunk(0x79, [](byte_writer&) {})
                .seal_default());
    EXPECT_EQ(rig.initiator_sink.count, 2);
    expect_all_tasks_returned();
}

TEST_F(PacketPath, ABadDatagramCostsOnlyItselfAndSaysWhy) {
    rtmfptest::LogRecorder log;
    bytes corrupted = PacketBuilder().chunk(0x01, put_some_ping).seal_default(3);
    corrupted.back() ^= 0x40;
    const struct {
        bytes datagram;
        const char* reason;
        int pings;
    } cases[] = {
        {PacketBuilder().chunk(0x01, put_some_ping).seal_default(99), "Session is not exist anymore", 0},
        {corrupted, "RAW packet decode failure", 0},
        {PacketBuilder(1).chunk(0x01, put_some_ping).raw({0x7F, 0x00, 0x00}).seal(3, *a->encrypt_keys),
         "unexpected chunk type", 1},
        // The responder's session receives the responder's own mark.
        {PacketBuilder(2).chunk(0x01, put_some_ping).seal(3, *a->encrypt_keys), "Mode not match", 0},
        {PacketBuilder(2)
             .chunk(0x51, [](byte_writer& w) { w.write_bytes("\x05\x00\x0A\x00\x8F\xFF\xFF\xFF\x7F", 9); })
             .seal(2, *b->encrypt_keys),
         "Unexpected data format", 0},
        {PacketBuilder()
             .chunk(0x0F,
                    [](byte_writer& w) {
                        generate::put_forwarded_ihello(w, {0x0A, {1}, {}, {2}});
                    })
             .seal_default(),
         "No arena information: may be a wrong packet", 0},
        {PacketBuilder().raw({0x30, 0x00, 0x02, 0x05, 0x01}).seal_default(), "Reader overbound", 0},
    };
    for (const auto& c : cases) {
        log.clear();
        rig.session_sink.count = 0;
        receive(c.datagram);
        EXPECT_EQ(log.containing(std::string("Catch handler error, reason: ") + c.reason).size(), 1u)
            << c.reason << (log.lines().empty() ? "" : ", logged: " + log.lines().back().text);
        EXPECT_EQ(rig.session_sink.count, c.pings) << c.reason;
    }
    EXPECT_EQ(rig.flowctrl_sink.count, 0);
    expect_all_tasks_returned();
}

TEST_F(PacketPath, ControlChunksTravelUnderTheSessionKeys) {
    std::vector<std::size_t> kinds;
    rig.session_sink.on_task = [&](task::session& t) {
        EXPECT_EQ(t.owner.get(), b);
        kinds.push_back(t.chunk.index());
    };
    handler_t::queue_adapter<task::session> to_merge;
    handler_t::connect(to_merge, rig.session_to_merge, rig.merge.session_in);
    for (int i = 0; i < 2; ++i) {
        handler_t::pending_task<task::session> task(to_merge);
        task->owner = rig.sessions.ref(*a);
        if (i == 0)
            task->chunk = task::session_chunk::close_request{};
        else
            task->chunk = task::session_chunk::ping{{9, 8, 7}};
        task.push();
    }
    // Sealed packets leave at the end of the poll.
    rig.poll();
    ASSERT_EQ(sent.size(), 2u);
    // Header and 0C 00 00, then padding.
    task::datagram_in datagram;
    std::copy(sent[0].begin(), sent[0].end(), datagram.buffer.begin());
    datagram.size = static_cast<std::uint32_t>(sent[0].size());
    task::workdata_in opened;
    ASSERT_TRUE(b->decrypt_keys->open_packet(datagram, opened));
    EXPECT_EQ(unscramble_session_id(datagram.buffer.data(), datagram.size), 3u);
    EXPECT_EQ(opened.data[2], 0x09);  // timestamp, initiator mark
    EXPECT_EQ(bytes(opened.data.begin() + 5, opened.data.begin() + 9), (bytes{0x0C, 0x00, 0x00, 0xFF}));

    for (const bytes& d : sent) receive(d);
    EXPECT_EQ(kinds, (std::vector<std::size_t>{2, 0}));

    // Two pings in one packet both arrive.
    receive(PacketBuilder(1).chunk(0x01, put_some_ping).chunk(0x01, put_some_ping).seal(3, *a->encrypt_keys));
    EXPECT_EQ(kinds.size(), 4u);
    expect_all_tasks_returned();
}

// More packets than one batch seals, of both sessions and unequal lengths,
// made in one poll: they leave at its end in the order they were made, each
// under its own session's keys, and arrive as they were sent. Packets sealed
// at once (a session in the simple scheme) keep their place among those
// sealed together.
TEST_F(PacketPath, PacketsOfOnePollLeaveInOrderUnderTheirOwnSessionsKeys) {
    for (const bool simple_scheme : {false, true}) {
        SCOPED_TRACE(simple_scheme ? "one session in the simple scheme" : "both sessions under AES");
        if (simple_scheme) {
            session_keys simple;
            simple.mode = 1;
            simple.encrypt_key.fill(0x5C);
            simple.decrypt_key.fill(0x5C);
            crypto_config().allow_simple_encryption = true;
            const bool assigned = a->encrypt_keys->assign(simple) && b->decrypt_keys->assign(simple);
            crypto_config().allow_simple_encryption = false;
            ASSERT_TRUE(assigned);
        }
        sent.clear();
        std::vector<std::pair<const void*, std::size_t>> arrived;
        rig.session_sink.on_task = [&](task::session& t) {
            arrived.emplace_back(t.owner.get(), std::get<task::session_chunk::ping>(t.chunk).message.size());
        };
        handler_t::queue_adapter<task::session> to_merge;
        handler_t::connect(to_merge, rig.session_to_merge, rig.merge.session_in);
        std::vector<std::pair<const void*, std::size_t>> expected;
        for (std::size_t i = 0; i < 37; ++i) {
            PacketSession* from = i % 3 == 1 ? b : a;
            const std::size_t size = i % 4 == 0 ? 1100 + i : i * 5;
            handler_t::pending_task<task::session> task(to_merge);
            task->owner = rig.sessions.ref(*from);
            task->chunk = task::session_chunk::ping{bytes(size, static_cast<std::uint8_t>(i))};
            task.push();
            // Each arrives at the other session.
            expected.emplace_back(from == a ? b : a, size);
        }
        rig.poll();
        ASSERT_EQ(sent.size(), 37u);
        for (const bytes& d : sent) receive(d);
        EXPECT_EQ(arrived, expected);
        expect_all_tasks_returned();
    }
}

TEST_F(PacketPath, FlowChunksGoToTheFlowsAndReadingGoesOnBehindThem) {
    b->highest_sent = 100;
    rig.flows_hand_back = true;
    std::vector<std::uint64_t> acked;
    rig.flowctrl_sink.on_task = [&](task::flowctrl& t) { acked = std::get<chunk::ack>(t.chunk).received; };
    const std::uint8_t data[] = {1, 2};
    chunk::user_data user;
    user.flow_id = 5;
    user.sequence = 1;
    user.data = data;
    user.data_length = 2;
    receive(PacketBuilder(1)
                .chunk(0x01, put_some_ping)
                .chunk(0x10, [&](byte_writer& w) { generate::put_user_data(w, user, false); })
                .chunk(0x51, [](byte_writer& w) { w.write_bytes("\x05\x00\x0A\x00\x02", 5); })
                .seal(3, *a->encrypt_keys));
    EXPECT_EQ(rig.session_sink.count, 1);
    EXPECT_EQ(rig.flow_packets, 1);
    EXPECT_EQ(acked, (std::vector<std::uint64_t>{12, 13, 14}));
    expect_all_tasks_returned();
}

TEST_F(PacketPath, PacketsThatCannotBeBuiltOrSealedAreNotSent) {
    rtmfptest::LogRecorder log;
    handler_t::queue_adapter<task::handshake_out> to_merge;
    handler_t::connect(to_merge, rig.handshake_to_merge, rig.merge.handshake_in);
    {
        handler_t::pending_task<task::handshake_out> task(to_merge);
        task->owner = rig.sessions.ref(*a);
        task->chunk = chunk::ihello{0x0A, {1}, bytes(1280 - 3, 0x22)};
        task.push();
    }
    EXPECT_EQ(log.containing("Catch handler error, reason: Writer overbound").size(), 1u);
    {
        handler_t::pending_task<task::handshake_out> task(to_merge);
        task->owner = rig.sessions.ref(*a);
        task->chunk = chunk::ihello{0x0A, {1}, bytes(1280 - 3 - 4, 0x22)};
        task.push();
    }
    rig.poll();
    EXPECT_EQ(sent.size(), 1u);

    // A session without keys has nothing to seal with.
    a->encrypt_keys.reset();
    handler_t::queue_adapter<task::session> session_merge;
    handler_t::connect(session_merge, rig.session_to_merge, rig.merge.session_in);
    handler_t::pending_task<task::session> close(session_merge);
    close->owner = rig.sessions.ref(*a);
    close->chunk = task::session_chunk::close_ack{};
    close.push();
    rig.poll();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(log.containing("Catch handler error, reason: Session has no keys").size(), 1u);
}

}  // namespace
