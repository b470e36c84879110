#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>

#include "Handshake.h"
#include "Handshake_Initiator.h"
#include "Handshake_Responder.h"
#include "Session.h"
#include "dh_exchange.h"
#include "rtmfp_crypt.h"
#include "session_manage.h"
#include "tests/rtmfp/PacketPathRig.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

using namespace rtmfplib;
using rtmfptest::loopback;
namespace sc = rtmfplib::task::session_chunk;

namespace {

std::vector<std::uint8_t> peer_id_of(const dh_exchange& keys) {
    const auto digest = sha256(Handshake::make_certificate(keys));
    return {digest.begin(), digest.end()};
}

// One end on loopback: its packet path with a real socket, its sessions and
// indexes, and its two handshake sides. What reaches the handshake and
// session stages is kept for the test to act on between polls.
struct End {
    rtmfptest::PacketPathRig rig;
    impl::session_set sessions;
    impl::handshake_index by_tag{sessions};
    impl::session_index by_sid{sessions};
    impl::Handshake_Initiator initiator{by_tag};
    impl::Handshake_Responder responder{sessions, by_tag, by_sid};
    Arena* arena = nullptr;
    handler_t::queue_adapter<task::handshake_out> handshake_out;
    handler_t::queue_adapter<task::handshake_nosess_out> nosess_out;
    handler_t::queue_adapter<task::session> session_out;
    std::deque<task::handshake_init> inits;
    std::deque<task::handshake_resp> resps;
    std::deque<task::session> controls;
    // Payloads of the Ping Replies this end received.
    std::vector<chunk::bytes> controls_seen;

    End() {
        rig.session_lookup = [this](std::uint32_t sid) {
            Session* s = by_sid.find(sid);
            return s ? counted_ref<impl::packet_session>(sessions.ref(*s)) : counted_ref<impl::packet_session>();
        };
        handler_t::connect(handshake_out, rig.handshake_to_merge, rig.merge.handshake_in);
        handler_t::connect(nosess_out, rig.nosess_to_merge, rig.merge.handshake_nosess_in);
        handler_t::connect(session_out, rig.session_to_merge, rig.merge.session_in);
        rig.initiator_sink.on_task = [this](task::handshake_init& t) { inits.push_back(t); };
        rig.responder_sink.on_task = [this](task::handshake_resp& t) { resps.push_back(t); };
        rig.session_sink.on_task = [this](task::session& t) { controls.push_back(t); };
        arena = &rig.add_arena();
        arena->acquire();
        rig.start_receiving(*arena, false);
    }
    ~End() {
        inits.clear();
        resps.clear();
        controls.clear();
        arena->release();
    }

    endpoint address() const { return loopback(arena->local_endpoint().port); }
    Session& add(std::unique_ptr<Session> s) {
        s->set_arena_ref(rig.ref(*arena));
        Session& added = sessions.add(std::move(s));
        by_sid.insert(added.sid(), added);
        return added;
    }
    void send(Session& owner, const decltype(task::handshake_out::chunk)& chunk) {
        handler_t::pending_task<task::handshake_out> t(handshake_out);
        t->owner = sessions.ref(owner);
        t->chunk = chunk;
        t.push();
        handshake_out.notify();
    }
    void send_rhello(const chunk::rhello& rhello, const endpoint& to) {
        handler_t::pending_task<task::handshake_nosess_out> t(nosess_out);
        t->peer = to;
        t->arena = rig.ref(*arena);
        t->chunk = rhello;
        t.push();
        nosess_out.notify();
    }
    void send_control(Session& owner, decltype(task::session::chunk) chunk) {
        handler_t::pending_task<task::session> t(session_out);
        t->owner = sessions.ref(owner);
        t->chunk = std::move(chunk);
        t.push();
        session_out.notify();
    }
};

std::unique_ptr<Session> url_session(std::uint32_t sid) {
    Session::options opts;
    opts.sid = sid;
    opts.by_url = true;
    opts.target = {'r', 't', 'm', 'f', 'p', ':', '/', '/', 'h'};
    opts.port = 1935;
    return std::make_unique<Session>(opts);
}

// Polls both ends, acting on what arrives, until done() or five seconds.
bool exchange(End& a, End& b, const std::function<void()>& act, const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        a.rig.poll();
        b.rig.poll();
        act();
    }
    return true;
}

TEST(HandshakeWire, TwoEndsOpenASessionOverLoopbackAndPingUnderItsKeys) {
    End a, b;
    // b's server session has opened: its arena answers IHellos for its id.
    Session& b_server = b.add(url_session(2));
    ASSERT_TRUE(prepare_handshake(b_server, b.arena, nullptr));
    b.arena->local_certificate = Handshake::make_certificate(*b_server.key_agreement());
    b.arena->local_peer_id = peer_id_of(*b_server.key_agreement());
    b.arena->accept_mode = 2;
    b.by_tag.insert(b.arena->local_peer_id, b_server);

    // a reaches b directly: its server session's address is b's.
    Session& a_server = a.add(url_session(4));
    ASSERT_TRUE(prepare_handshake(a_server, a.arena, nullptr));
    a_server.set_far_endpoint(b.address());
    a.arena->local_peer_id = peer_id_of(*a_server.key_agreement());
    Session::options opts;
    opts.sid = 6;
    opts.target = b.arena->local_peer_id;
    Session& a_peer = a.add(std::make_unique<Session>(opts));
    ASSERT_TRUE(prepare_handshake(a_peer, a.arena, &a_server));

    task::handshake_out out;
    ASSERT_TRUE(a.initiator.begin(a_peer, out));
    a.send(a_peer, out.chunk);

    Session* b_peer = nullptr;
    auto act = [&] {
        for (; !b.resps.empty(); b.resps.pop_front()) {
            auto& t = b.resps.front();
            if (auto* hello = std::get_if<chunk::ihello>(&t.chunk)) {
                if (auto rhello = b.responder.answer_ihello(*b.arena, *hello, t.peer)) b.send_rhello(*rhello, t.peer);
            } else if (auto* keying = std::get_if<chunk::iikeying>(&t.chunk)) {
                const auto made = b.responder.on_iikeying(*b.arena, *keying, t.peer);
                if (made.outcome != impl::Handshake_Responder::keying_result::created) continue;
                b_peer = made.session;
                open_session(*b_peer);  // the application accepts it at once
                task::handshake_out answer;
                if (b_peer->hs()->fill_out_task(answer, false)) b.send(*b_peer, answer.chunk);
            }
        }
        for (; !a.inits.empty(); a.inits.pop_front()) {
            auto& t = a.inits.front();
            task::handshake_out next;
            if (auto* rhello = std::get_if<chunk::rhello>(&t.chunk)) {
                if (a.initiator.on_rhello(*rhello, t.peer, next)) a.send(a_peer, next.chunk);
            } else if (auto* rikeying = std::get_if<chunk::rikeying>(&t.chunk)) {
                a.initiator.on_rikeying(static_cast<Session*>(t.owner.get()), *rikeying);
            }
        }
        for (End* end : {&a, &b}) {
            for (; !end->controls.empty(); end->controls.pop_front()) {
                auto& t = end->controls.front();
                auto& session = *static_cast<Session*>(t.owner.get());
                auto answer = impl::answer_session_chunk(session, t.chunk);
                if (answer.reply) end->send_control(session, *answer.reply);
                if (auto* reply = std::get_if<sc::ping_reply>(&t.chunk)) end->controls_seen.push_back(reply->message);
            }
        }
    };
    ASSERT_TRUE(exchange(a, b, act, [&] { return a_peer.state() == S_OPEN; }));
    ASSERT_NE(b_peer, nullptr);
    EXPECT_EQ(b_peer->state(), S_OPENLINGER);
    EXPECT_EQ(a_peer.far_sid(), b_peer->sid());
    EXPECT_EQ(b_peer->far_sid(), a_peer.sid());
    EXPECT_EQ(b_peer->far_endpoint(), a.address());
    EXPECT_EQ(a_peer.far_endpoint(), b.address());
    EXPECT_EQ(std::vector<std::uint8_t>(a_peer.hs()->far_id().begin(), a_peer.hs()->far_id().end()),
              b.arena->local_peer_id);
    EXPECT_EQ(std::vector<std::uint8_t>(b_peer->hs()->far_id().begin(), b_peer->hs()->far_id().end()),
              a.arena->local_peer_id);
    EXPECT_EQ(a_peer.hs()->keys().encrypt_key, b_peer->hs()->keys().decrypt_key);

    const chunk::bytes payload = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    a.send_control(a_peer, sc::ping{payload});
    ASSERT_TRUE(exchange(a, b, act, [&] { return !a.controls_seen.empty(); }));
    EXPECT_EQ(a.controls_seen.front(), payload) << "the Ping came back under the session's own keys";
}

}  // namespace
