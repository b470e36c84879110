#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Decryption.h"
#include "Encryption.h"
#include "Handshake.h"
#include "Session.h"
#include "chunk_tasks.h"
#include "dh_exchange.h"
#include "handshake_check.h"
#include "rtmfp_crypt.h"
#include "session_report.h"
#include "stack_if_tasks.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

using namespace rtmfplib;

namespace {

using rtmfptest::loopback;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The option list without options of the given types.
std::vector<std::uint8_t> strip_options(const std::vector<std::uint8_t>& list, std::vector<std::uint32_t> types) {
    std::vector<std::uint8_t> kept;
    for_each_option(list, [&](std::uint32_t type, const std::uint8_t* value, std::uint32_t length) {
        if (std::find(types.begin(), types.end(), type) != types.end()) return;
        // Every option these tests keep is short: one length byte, one type byte.
        kept.push_back(static_cast<std::uint8_t>(length + 1));
        kept.push_back(static_cast<std::uint8_t>(type));
        kept.insert(kept.end(), value, value + length);
    });
    return kept;
}

std::vector<std::uint8_t> option_value(const std::vector<std::uint8_t>& list, std::uint32_t wanted) {
    std::vector<std::uint8_t> found;
    for_each_option(list, [&](std::uint32_t type, const std::uint8_t* value, std::uint32_t length) {
        if (type == wanted) found.assign(value, value + length);
    });
    return found;
}

// An initiator toward a URL, and at the far end a responder session that
// borrows the key pair of its own server session.
struct HandshakeFixture : ::testing::Test {
    rtmfptest::ManualClock clock;
    endpoint far = loopback(1935);
    std::unique_ptr<Session> initiator, far_server, responder;

    void SetUp() override {
        initiator = make_url_session(2);
        far_server = make_url_session(4);
    }

    std::unique_ptr<Session> make_url_session(std::uint32_t sid) {
        Session::options opts;
        opts.sid = sid;
        opts.by_url = true;
        opts.target = bytes_of(std::string("rtmfp://localhost/app") + '\0');
        opts.host = "localhost";
        opts.port = 1935;
        auto s = std::make_unique<Session>(opts, clock);
        EXPECT_TRUE(prepare_handshake(*s, nullptr, nullptr));
        return s;
    }

    // The responder's answer to the IHello.
    chunk::rhello rhello() const {
        chunk::rhello r;
        r.tag_echo = initiator->hs()->tag();
        r.cookie.assign(64, 0xC0);
        r.responder_certificate = Handshake::make_certificate(*far_server->key_agreement());
        return r;
    }

    std::unique_ptr<Session> responder_for(const std::array<std::uint8_t, 32>& peer_id) {
        Session::options opts;
        opts.target.assign(peer_id.begin(), peer_id.end());
        auto s = std::make_unique<Session>(opts, clock);
        EXPECT_TRUE(prepare_handshake(*s, nullptr, far_server.get()));
        return s;
    }

    // IHello, RHello and IIKeying, which may be changed on its way; true when
    // the responder takes it.
    bool responder_takes_keying(const std::function<void(chunk::iikeying&)>& change = {}) {
        EXPECT_TRUE(initiator->hs()->on_resolved({far}));
        task::handshake_out out;
        EXPECT_TRUE(initiator->hs()->fill_out_task(out, false));
        EXPECT_TRUE(std::holds_alternative<chunk::ihello>(out.chunk));
        EXPECT_TRUE(initiator->hs()->on_rhello(rhello(), far));
        EXPECT_TRUE(initiator->hs()->fill_out_task(out, false));
        auto iikeying = std::get<chunk::iikeying>(out.chunk);
        if (change) change(iikeying);
        responder = responder_for(sha256(iikeying.initiator_certificate));
        return responder->hs()->on_iikeying(iikeying, loopback(50000));
    }

    // IHello, RHello, IIKeying, RIKeying; the IIKeying may be changed on its way.
    void run_handshake(const std::function<void(chunk::iikeying&)>& change = {}) {
        ASSERT_TRUE(responder_takes_keying(change));
        task::handshake_out out;
        open_session(*responder);
        ASSERT_TRUE(responder->hs()->fill_out_task(out, false));
        ASSERT_TRUE(initiator->hs()->on_rikeying(std::get<chunk::rikeying>(out.chunk)));
        open_session(*initiator);
    }
};

TEST_F(HandshakeFixture, BothEndsDeriveMatchingKeysAndPeerIdsFromTheFourMessages) {
    run_handshake();
    EXPECT_EQ(initiator->state(), S_OPEN);
    EXPECT_EQ(responder->state(), S_OPENLINGER);
    EXPECT_EQ(initiator->far_sid(), responder->sid());
    EXPECT_EQ(responder->sid() % 2, 1u);
    EXPECT_EQ(responder->far_sid(), 2u);
    EXPECT_EQ(responder->far_endpoint(), loopback(50000));

    const auto cert = initiator->hs()->iikeying().initiator_certificate;
    ASSERT_EQ(cert.size(), 132u);
    EXPECT_EQ(std::vector<std::uint8_t>(cert.begin(), cert.begin() + 4),
              (std::vector<std::uint8_t>{0x81, 0x02, 0x1d, 0x02}));
    EXPECT_EQ(initiator->hs()->near_id(), sha256(cert));
    EXPECT_EQ(initiator->hs()->far_id(), sha256(Handshake::make_certificate(*far_server->key_agreement())));

    EXPECT_EQ(initiator->hs()->keys().encrypt_key, responder->hs()->keys().decrypt_key);
    EXPECT_EQ(initiator->hs()->keys().decrypt_key, responder->hs()->keys().encrypt_key);
    EXPECT_NE(initiator->hs()->keys().encrypt_key, initiator->hs()->keys().decrypt_key);
    EXPECT_EQ(responder->hs()->far_component(), initiator->hs()->near_component());
    EXPECT_EQ(initiator->hs()->far_component(), responder->hs()->near_component());

    std::array<std::uint8_t, 32> plain{}, sealed{}, opened{};
    plain.fill(0x5A);
    const std::array<std::uint8_t, 16> iv{};
    initiator->encryption()->encrypt(plain.data(), 32, iv.data(), sealed.data());
    responder->decryption()->decrypt(sealed.data(), 32, iv.data(), opened.data());
    EXPECT_EQ(opened, plain);
}

TEST_F(HandshakeFixture, TheOpenReportCarriesBothPeerIdsAndNoncesAndIsRefusedWithoutTheHandshake) {
    run_handshake();
    stack_if::stacknotify_sessconn report;
    ASSERT_TRUE(impl::fill_open_report(*responder, report));
    EXPECT_EQ(report.session_id, responder->sid());
    const auto& hs = *responder->hs();
    EXPECT_EQ(report.far_peer_id, std::string(hs.far_id().begin(), hs.far_id().end()));
    EXPECT_EQ(report.far_nonce, std::string(hs.far_component().begin(), hs.far_component().end()));
    const auto& own = initiator->hs()->near_component();
    EXPECT_EQ(report.far_nonce, std::string(own.begin(), own.end()));
    EXPECT_EQ(report.endpoint.port, 50000) << "a peer session reports the peer's address";

    rtmfptest::LogRecorder log;
    initiator->set_hs(nullptr);
    EXPECT_FALSE(impl::fill_open_report(*initiator, report));
    EXPECT_EQ(log.containing("Could not report session 2 before handshake object is released").size(), 1u);
    EXPECT_EQ(initiator->close_reason(), Session::failure_reason);
}

// Both ends offer 10-byte HMACs and sequence numbers on request and ask for
// neither: two of our stacks use the checksum.
TEST_F(HandshakeFixture, KeyingComponentsOfferSequenceNumbersAndPacketHmacsOnRequest) {
    run_handshake();
    for (const auto* component : {&initiator->hs()->near_component(), &responder->hs()->near_component()}) {
        EXPECT_EQ(option_value(*component, 0x1a), (std::vector<std::uint8_t>{0x02, 0x0a}));
        EXPECT_EQ(option_value(*component, 0x1e), (std::vector<std::uint8_t>{0x02}));
        EXPECT_EQ(option_value(*component, 0x0e).size(), 64u);
    }
    EXPECT_EQ(option_value(initiator->hs()->near_component(), 0x1d), (std::vector<std::uint8_t>{0x02}));
    for (const Session* s : {initiator.get(), responder.get()}) {
        EXPECT_EQ(s->hs()->keys().send, packet_protection{});
        EXPECT_EQ(s->hs()->keys().receive, packet_protection{});
    }
}

// A far initiator that sends HMACs and sequence numbers always, or asks for
// them: the responder expects them, or sends its own.
TEST_F(HandshakeFixture, AFarEndThatSendsOrAsksForHmacsAndSequenceNumbersIsMet) {
    struct row {
        std::vector<std::uint8_t> options;  // in place of the initiator's own
        packet_protection responder_sends;
        packet_protection responder_expects;
        bool opens;
    };
    const std::vector<row> rows = {
        {{0x03, 0x1a, 0x04, 0x10, 0x02, 0x1e, 0x04}, {}, {16, true}, true},
        {{0x02, 0x1a, 0x01, 0x02, 0x1e, 0x01}, {10, true}, {}, true},
        {{0x03, 0x1a, 0x05, 0x20, 0x02, 0x1e, 0x01}, {10, true}, {32, false}, true},
        // An HMAC length out of bounds fails the keying.
        {{0x03, 0x1a, 0x04, 0x02}, {}, {}, false},
        {{0x03, 0x1a, 0x04, 0x21}, {}, {}, false},
    };
    for (const auto& r : rows) {
        SetUp();
        const bool taken = responder_takes_keying([&](chunk::iikeying& ik) {
            ik.skic = strip_options(ik.skic, {0x1a, 0x1e});
            ik.skic.insert(ik.skic.end(), r.options.begin(), r.options.end());
        });
        EXPECT_EQ(taken, r.opens);
        if (!r.opens) continue;
        EXPECT_EQ(responder->hs()->keys().send, r.responder_sends);
        EXPECT_EQ(responder->hs()->keys().receive, r.responder_expects);
    }
}

TEST_F(HandshakeFixture, TheSimpleSchemeOptionSwitchesBothEndsOnlyWhereAllowed) {
    struct row {
        std::vector<std::uint8_t> option;  // appended to the SKIC
        bool allowed;
        std::uint32_t mode;
    };
    const std::vector<row> rows = {
        {{0x02, 0x63, 0x01}, true, 1},
        {{0x03, 0x63, 0x01, 0x01}, true, 0},
        {{0x02, 0x63, 0x01}, false, 0},
    };
    for (const auto& r : rows) {
        SetUp();
        crypto_config().allow_simple_encryption = r.allowed;
        run_handshake([&](chunk::iikeying& ik) { ik.skic.insert(ik.skic.end(), r.option.begin(), r.option.end()); });
        crypto_config().allow_simple_encryption = false;
        EXPECT_EQ(responder->hs()->keys().mode, r.mode);
        EXPECT_EQ(initiator->hs()->keys().mode, r.mode);
        EXPECT_EQ(option_value(responder->hs()->near_component(), 0x63).empty(), r.mode == 0);
    }
}

TEST_F(HandshakeFixture, ForeignOrMistimedAnswersAreRefused) {
    rtmfptest::LogRecorder log;
    EXPECT_FALSE(initiator->hs()->on_rhello(rhello(), far)) << "still resolving";
    ASSERT_TRUE(initiator->hs()->on_resolved({far}));
    EXPECT_FALSE(initiator->hs()->on_rhello(rhello(), loopback(1936)));
    EXPECT_EQ(log.containing("RHello from unknown peer address, omit it 127.0.0.1:1936").size(), 1u);
    EXPECT_FALSE(initiator->hs()->on_rikeying({})) << "no IIKeying sent yet";

    chunk::iikeying no_key;
    no_key.skic = {0x02, 0x1d, 0x02};
    auto responder = responder_for({});
    EXPECT_FALSE(responder->hs()->on_iikeying(no_key, far));
    EXPECT_EQ(responder->state(), S_OPEN_FAILED);
    EXPECT_EQ(log.containing("Could not find dh pub number from far end, quit").size(), 1u);

    chunk::iikeying other_group;
    other_group.initiator_certificate = {0x03, 0x1d, 0x05, 0x07};
    EXPECT_FALSE(responder_for({})->hs()->on_iikeying(other_group, far));
    EXPECT_EQ(log.containing("DH type 5 is not match with the initied type: 2").size(), 1u);
}

TEST_F(HandshakeFixture, APeerSessionTakesOnlyTheRHelloOfThePeerItWants) {
    rtmfptest::LogRecorder log;
    Session::options opts;
    opts.sid = 6;
    opts.target.assign(32, 0xEE);
    initiator->set_far_endpoint(far);
    Session peer(opts, clock);
    ASSERT_TRUE(prepare_handshake(peer, nullptr, initiator.get()));
    EXPECT_EQ(peer.state(), S_IHELLO_SENT);
    EXPECT_EQ(peer.far_endpoint(), far) << "the IHello goes to the server first";
    EXPECT_FALSE(peer.hs()->on_rhello(rhello(), far));
    EXPECT_EQ(log.containing("Unmatch peerid with which attemping to connect, omit it").size(), 1u);

    chunk::redirect redirect;
    redirect.addresses = {loopback(7000), far};
    EXPECT_FALSE(peer.hs()->on_redirect(redirect)) << "its last address is a candidate already";
    redirect.addresses = {far, loopback(7001), loopback(7002)};
    EXPECT_TRUE(peer.hs()->on_redirect(redirect));
    EXPECT_EQ(peer.far_endpoint(), loopback(7002));
    EXPECT_EQ(peer.hs()->candidates().size(), 4u);
}

// Sends the IHello at once, then runs the handshake checks (the first one
// 100 ms in) until the handshake gives up; returns when and where each
// IHello went.
std::vector<std::pair<std::int64_t, endpoint>> unanswered_ihellos(Session& s, rtmfptest::ManualClock& clock,
                                                                  std::int64_t& ended_at) {
    const std::int64_t start = clock.now_ns();
    auto elapsed = [&] { return (clock.now_ns() - start) / 1000000; };
    std::vector<std::pair<std::int64_t, endpoint>> sent;
    task::handshake_out out;
    EXPECT_TRUE(s.hs()->fill_out_task(out, false));
    sent.emplace_back(elapsed(), s.far_endpoint());
    std::int64_t next = 100;
    for (;;) {
        clock.advance_ms(next);
        const auto check = impl::check_handshake(s, out);
        if (check.resend) sent.emplace_back(elapsed(), s.far_endpoint());
        if (check.verdict != impl::handshake_check::wait) break;
        next = check.next_check_ms;
    }
    ended_at = elapsed();
    return sent;
}

TEST_F(HandshakeFixture, AnUnansweredIHelloDoublesItsIntervalUntilTheHandshakeTimesOut) {
    ASSERT_TRUE(initiator->hs()->on_resolved({far}));
    std::int64_t ended_at = 0;
    const auto sent = unanswered_ihellos(*initiator, clock, ended_at);
    std::vector<std::int64_t> times;
    for (const auto& s : sent) times.push_back(s.first);
    EXPECT_EQ(times, (std::vector<std::int64_t>{0, 1500, 4500, 10500, 22500, 46500, 94500}));
    EXPECT_EQ(ended_at, 95000);
    EXPECT_EQ(initiator->close_reason(), Session::timeout_reason);
    EXPECT_EQ(initiator->state(), S_OPEN_FAILED);
}

TEST_F(HandshakeFixture, ThreeResolvedAddressesAreTriedLastFirstWithTheIntervalDoubledPerRound) {
    const endpoint a1 = loopback(1935, 0x7F000011), a2 = loopback(1935, 0x7F000012), a3 = loopback(1935, 0x7F000013);
    auto unported = [](endpoint e) {
        e.port = 0;
        return e;
    };
    ASSERT_TRUE(initiator->hs()->on_resolved({unported(a1), unported(a2), unported(a3)}));
    std::int64_t ended_at = 0;
    const auto sent = unanswered_ihellos(*initiator, clock, ended_at);
    const std::vector<std::pair<std::int64_t, endpoint>> expected = {
        {0, a3},     {1500, a2},  {3000, a1},  {4500, a3},  {7500, a2},  {10500, a1}, {13500, a3},
        {19500, a2}, {25500, a1}, {31500, a3}, {43500, a2}, {55500, a1}, {67500, a3}, {91500, a2},
    };
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(ended_at, 95000);
}

TEST_F(HandshakeFixture, AResponderNotAcceptedInTimeEndsAndAnOpenedOneIsHandedOver) {
    auto waiting = responder_for({});
    task::handshake_out out;
    clock.advance_ms(95000);
    EXPECT_EQ(impl::check_handshake(*waiting, out).verdict, impl::handshake_check::end_session);
    EXPECT_EQ(waiting->close_reason(), 0) << "not accepted: ends without a reason";

    run_handshake();
    EXPECT_EQ(impl::check_handshake(*responder, out).verdict, impl::handshake_check::hand_over);
    EXPECT_EQ(impl::check_handshake(*initiator, out).verdict, impl::handshake_check::hand_over);
}

}  // namespace
