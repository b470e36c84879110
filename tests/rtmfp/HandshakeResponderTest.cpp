#include <gtest/gtest.h>

#include "Arena.h"
#include "Handshake.h"
#include "Handshake_Initiator.h"
#include "Handshake_Responder.h"
#include "Session.h"
#include "chunk_tasks.h"
#include "dh_exchange.h"
#include "handshake_check.h"
#include "private_io.h"
#include "rtmfp_crypt.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

using namespace rtmfplib;
using rtmfptest::loopback;
using result = impl::Handshake_Responder::keying_result;

namespace {

std::vector<std::uint8_t> bytes32(const std::array<std::uint8_t, 32>& a) { return {a.begin(), a.end()}; }

// This end after its server session opened (its arena accepts peer ids),
// and an initiator elsewhere that asks for it.
struct Responder : ::testing::Test {
    impl::private_io io;
    Arena arena{io};
    impl::session_set sessions;
    impl::handshake_index by_tag{sessions};
    impl::session_index by_sid{sessions};
    impl::Handshake_Responder responder{sessions, by_tag, by_sid};
    Session* server = nullptr;
    endpoint peer_address = loopback(40000);
    std::unique_ptr<Session> peer_server, initiator;

    void SetUp() override {
        server = &sessions.add(std::make_unique<Session>(url_options(2)));
        ASSERT_TRUE(prepare_handshake(*server, &arena, nullptr));
        const auto cert = Handshake::make_certificate(*server->key_agreement());
        arena.local_certificate = cert;
        arena.local_peer_id = bytes32(sha256(cert));
        arena.server_endpoint = loopback(1935);
        arena.accept_mode = 2;
        by_tag.insert(arena.local_peer_id, *server);

        peer_server = std::make_unique<Session>(url_options(4));
        ASSERT_TRUE(prepare_handshake(*peer_server, nullptr, nullptr));
        peer_server->set_far_endpoint(loopback(1935));
        Session::options opts;
        opts.sid = 6;
        opts.target = arena.local_peer_id;
        initiator = std::make_unique<Session>(opts);
        ASSERT_TRUE(prepare_handshake(*initiator, nullptr, peer_server.get()));
        const auto own = sha256(Handshake::make_certificate(*peer_server->key_agreement()));
        initiator->hs()->set_near_id(bytes32(own));
    }
    static Session::options url_options(std::uint32_t sid) {
        Session::options opts;
        opts.sid = sid;
        opts.by_url = true;
        opts.target = {'r', 't', 'm', 'f', 'p', ':', '/', '/', 'h'};
        opts.port = 1935;
        return opts;
    }

    chunk::ihello ihello() const { return {0x0f, arena.local_peer_id, initiator->hs()->tag()}; }

    // The initiator's IIKeying after the RHello to its IHello came back from
    // the peer's address (which the Redirect listed).
    chunk::iikeying iikeying() {
        const auto answer = responder.answer_ihello(arena, ihello(), peer_address);
        EXPECT_TRUE(answer.has_value());
        initiator->hs()->on_redirect({{}, {peer_address}});
        EXPECT_TRUE(initiator->hs()->on_rhello(*answer, peer_address));
        task::handshake_out out;
        EXPECT_TRUE(initiator->hs()->fill_out_task(out, false));
        return std::get<chunk::iikeying>(out.chunk);
    }
};

TEST_F(Responder, OnlyIHellosForThisEndsPeerIdGetAnRHello) {
    const auto answer = responder.answer_ihello(arena, ihello(), peer_address);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->tag_echo, initiator->hs()->tag());
    EXPECT_EQ(answer->responder_certificate, arena.local_certificate);
    EXPECT_EQ(answer->cookie.size(), 64u);

    auto as_url = ihello();
    as_url.epd_type = 0x0a;
    EXPECT_FALSE(responder.answer_ihello(arena, as_url, peer_address)) << "right id, wrong discriminator type";
    auto other = ihello();
    other.epd_value[0] ^= 1;
    EXPECT_FALSE(responder.answer_ihello(arena, other, peer_address));
    chunk::forwarded_ihello forwarded{0x0f, arena.local_peer_id, peer_address, initiator->hs()->tag()};
    EXPECT_TRUE(responder.answer_forwarded(arena, forwarded, arena.server_endpoint));
    EXPECT_FALSE(responder.answer_forwarded(arena, forwarded, loopback(1936))) << "only from this end's server";
    arena.accept_mode = 0;
    EXPECT_FALSE(responder.answer_ihello(arena, ihello(), peer_address)) << "no server session open";
}

TEST_F(Responder, AGoodIIKeyingMakesOneSessionAndRepeatsGetTheRIKeyingOnlyOnceAccepted) {
    const auto keying = iikeying();
    const auto first = responder.on_iikeying(arena, keying, peer_address);
    ASSERT_EQ(first.outcome, result::created);
    Session& made = *first.session;
    EXPECT_EQ(made.sid() % 2, 1u);
    EXPECT_EQ(by_sid.find(made.sid()), &made);
    EXPECT_EQ(by_tag.find(bytes32(sha256(keying.initiator_certificate))), &made);
    EXPECT_LE(first.check_in_ms, 95000);
    EXPECT_GT(first.check_in_ms, 90000) << "one check, at the end of the handshake time";

    EXPECT_EQ(responder.on_iikeying(arena, keying, peer_address).outcome, result::ignored) << "not accepted yet";
    open_session(made);
    const auto again = responder.on_iikeying(arena, keying, peer_address);
    EXPECT_EQ(again.outcome, result::repeat_rikeying);
    EXPECT_EQ(again.session, &made);
    EXPECT_EQ(responder.on_iikeying(arena, keying, loopback(40001)).outcome, result::ignored)
        << "the cookie names another address";
}

TEST_F(Responder, IIKeyingsWithoutCookieServerOrKeyAreRefused) {
    rtmfptest::LogRecorder log;
    auto keying = iikeying();
    auto bad_cookie = keying;
    bad_cookie.cookie_echo.resize(63);
    EXPECT_EQ(responder.on_iikeying(arena, bad_cookie, peer_address).outcome, result::ignored);
    EXPECT_EQ(log.containing("Wrong cookie size: 63").size(), 1u);

    by_tag.erase(arena.local_peer_id);
    EXPECT_EQ(responder.on_iikeying(arena, keying, peer_address).outcome, result::ignored);
    EXPECT_EQ(log.containing("Server session not found or not match").size(), 1u);
    by_tag.insert(arena.local_peer_id, *server);

    keying.initiator_certificate = {0x02, 0x1d, 0x02};
    const auto failed = responder.on_iikeying(arena, keying, peer_address);
    ASSERT_EQ(failed.outcome, result::failed);
    EXPECT_EQ(failed.session->state(), S_OPEN_FAILED);
    EXPECT_EQ(log.containing("Invalid IIKey, this session will be fail-lingered").size(), 1u);
    EXPECT_EQ(responder.on_iikeying(arena, keying, peer_address).outcome, result::ignored)
        << "the failed session holds its peer id until its check";
}

TEST_F(Responder, TheInitiatorOpensThroughTheResponderAndASecondSessionToThatPeerIsADuplicate) {
    rtmfptest::LogRecorder log;
    impl::session_set near_sessions;
    impl::handshake_index near_tags{near_sessions};
    impl::Handshake_Initiator near{near_tags};
    task::handshake_out out;

    // Starts a session to this end's peer id and carries it to its RHello.
    auto start_peer_session = [&](std::uint32_t sid) -> std::pair<Session*, bool> {
        Session::options opts;
        opts.sid = sid;
        opts.target = arena.local_peer_id;
        Session& s = near_sessions.add(std::make_unique<Session>(opts));
        EXPECT_TRUE(prepare_handshake(s, nullptr, peer_server.get()));
        s.hs()->set_near_id(bytes32(sha256(Handshake::make_certificate(*peer_server->key_agreement()))));
        EXPECT_TRUE(near.begin(s, out));
        const auto hello = std::get<chunk::ihello>(out.chunk);
        EXPECT_TRUE(near.on_redirect({hello.tag, {peer_address}}, out)) << "the server introduces the peer";
        EXPECT_EQ(s.far_endpoint(), peer_address);
        const auto rhello = responder.answer_ihello(arena, hello, peer_address);
        return {&s, near.on_rhello(*rhello, peer_address, out)};
    };

    const auto [first, first_ok] = start_peer_session(10);
    ASSERT_TRUE(first_ok);
    EXPECT_EQ(near_tags.find(arena.local_peer_id), first) << "known by the peer's id from now on";
    const auto made = responder.on_iikeying(arena, std::get<chunk::iikeying>(out.chunk), peer_address);
    ASSERT_EQ(made.outcome, result::created);
    open_session(*made.session);
    task::handshake_out answer;
    ASSERT_TRUE(made.session->hs()->fill_out_task(answer, false));
    ASSERT_TRUE(near.on_rikeying(first, std::get<chunk::rikeying>(answer.chunk)));
    EXPECT_EQ(first->state(), S_OPEN);
    EXPECT_EQ(first->far_sid(), made.session->sid());

    const auto [second, second_ok] = start_peer_session(12);
    EXPECT_FALSE(second_ok);
    EXPECT_EQ(log.containing("Session duplicate").size(), 1u);
    EXPECT_EQ(second->close_reason(), Session::duplicate_reason);
    EXPECT_EQ(impl::check_handshake(*second, out).verdict, impl::handshake_check::end_session);
    EXPECT_EQ(near_tags.find(arena.local_peer_id), first) << "the first session keeps the peer id";
    EXPECT_TRUE(second->hs_tag().empty());

    EXPECT_FALSE(near.on_rhello({std::vector<std::uint8_t>(16, 0x77), {}, {}}, peer_address, out)) << "unknown tag";
    EXPECT_FALSE(near.on_rikeying(nullptr, {}));
    EXPECT_EQ(log.containing("Could not find associated session to open").size(), 1u);
}

}  // namespace
