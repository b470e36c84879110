#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "tests/rtmfp/StackRig.h"

using namespace rtmfplib;
using namespace rtmfptest;

namespace {

struct PeerLine {
    std::uint32_t sid = 0;
    std::string peer_id;
    std::string certificate;
};

PeerLine parse_peer(const std::string& line) {
    PeerLine peer;
    std::istringstream in(line.substr(5));
    in >> peer.sid >> peer.peer_id >> peer.certificate;
    return peer;
}

std::string sha256_hex(const std::string& hex_bytes) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex_bytes.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex_bytes.substr(i, 2), nullptr, 16)));
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    return hex(digest, sizeof digest);
}

// Two stacks, each with a server session open to the rendezvous.
class TwoStacks : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(rendezvous.port(), 0) << "the rendezvous did not start";
        ASSERT_TRUE(a && b);
        b_server_events.incoming_events = &b_incoming_events;
        a_server = open_server(*a, a_server_events);
        b_server = open_server(*b, b_server_events);
        ASSERT_TRUE(poll_until({a.get(), b.get()}, [&] {
            return !a_server_events.connected.empty() && !b_server_events.connected.empty();
        }));
    }
    void TearDown() override {
        for (auto* s : {a_server, b_server, a_peer})
            if (s) s->release();
        for (auto* s : b_server_events.incoming) s->release();
    }

    stack_interface_session* open_server(rtmfpstack& stack, EventRecorder& events) {
        stack_interface_session* s = stack.create_session();
        s->set_event_handler(&events);
        EXPECT_EQ(s->connect(rendezvous.url().c_str()), RESULT_OK);
        return s;
    }

    // a opens a session to b's peer id through the rendezvous; the call may
    // come from another thread while this one polls.
    void meet(bool from_another_thread = false) {
        a_peer = a->create_session();
        a_peer->set_event_handler(&a_peer_events);
        std::atomic<std::uint32_t> result{~0u};
        auto call = [&] { result = a_peer->connect_peer(a_server, b_server->near_id()); };
        std::thread caller;
        if (from_another_thread)
            caller = std::thread(call);
        else
            call();
        const bool met = poll_until(
            {a.get(), b.get()}, [&] { return !a_peer_events.connected.empty() && !b_server_events.incoming.empty(); });
        if (caller.joinable()) caller.join();
        ASSERT_EQ(result.load(), RESULT_OK);
        ASSERT_TRUE(met);
    }

    RendezvousProcess rendezvous;
    StackPtr a = make_stack();
    StackPtr b = make_stack();
    EventRecorder a_server_events, b_server_events, a_peer_events, b_incoming_events;
    stack_interface_session* a_server = nullptr;
    stack_interface_session* b_server = nullptr;
    stack_interface_session* a_peer = nullptr;
};

TEST_F(TwoStacks, PeersMeetThroughTheRendezvousAndKnowEachOtherByCertificate) {
    EXPECT_EQ(a_server_events.connected, std::vector<std::uint32_t>{0});
    EXPECT_EQ(b_server_events.connected, std::vector<std::uint32_t>{0});
    std::vector<PeerLine> peers;
    for (int i = 0; i < 2; ++i) {
        auto line = rendezvous.line_starting("peer ");
        ASSERT_TRUE(line);
        peers.push_back(parse_peer(*line));
    }

    meet(true);
    EXPECT_EQ(a_peer_events.connected, std::vector<std::uint32_t>{0});
    ASSERT_EQ(b_server_events.incoming.size(), 1u);
    stack_interface_session* incoming = b_server_events.incoming.front();
    EXPECT_EQ(incoming->id(), 3u) << "the first session a far end opens here";
    EXPECT_TRUE(incoming->is_open());
    EXPECT_TRUE(rendezvous.line_starting("redirect "));

    // Each end's peer id is the digest of the certificate it showed the
    // rendezvous, as the rendezvous computed it and as it is recomputed here.
    const std::string b_id = hex(b_server->near_id(), 32);
    const std::string a_id = hex(a_server->near_id(), 32);
    for (const PeerLine& peer : peers) {
        SCOPED_TRACE(peer.peer_id);
        EXPECT_EQ(peer.certificate.substr(0, 8), "81021d02");
        EXPECT_EQ(peer.certificate.size(), 2u * 132);
        EXPECT_EQ(sha256_hex(peer.certificate), peer.peer_id);
    }
    EXPECT_TRUE(std::any_of(peers.begin(), peers.end(), [&](const PeerLine& p) { return p.peer_id == b_id; }));
    EXPECT_TRUE(std::any_of(peers.begin(), peers.end(), [&](const PeerLine& p) { return p.peer_id == a_id; }));
    EXPECT_EQ(hex(a_peer->far_id(), 32), b_id);
    EXPECT_EQ(hex(incoming->far_id(), 32), a_id);
    EXPECT_EQ(hex(incoming->near_id(), 32), b_id);
}

Message* text_message(rtmfpstack& stack, const std::string& text) {
    Message* message = stack.create_message();
    message->resize(text.size());
    std::copy(text.begin(), text.end(), message->buffer());
    return message;
}

TEST_F(TwoStacks, MessagesCrossOnAFlowAndItsReturnFlowAndClosesReachTheFarEnd) {
    meet();
    ASSERT_FALSE(b_server_events.incoming.empty());
    stack_interface_session* incoming = b_server_events.incoming.front();

    const std::uint64_t out = a_peer->new_flow_id();
    EXPECT_EQ(a_peer->write_message(out, text_message(*a, "hello"), 2u), RESULT_OK);
    ASSERT_TRUE(poll_until({a.get(), b.get()}, [&] { return !b_incoming_events.messages.empty(); }));
    ASSERT_EQ(b_incoming_events.opened.size(), 1u);
    const std::uint64_t back = b_incoming_events.opened.front().first;
    EXPECT_EQ(b_incoming_events.opened.front().second, 130) << "kind 2 on a peer session";
    EXPECT_EQ(b_incoming_events.messages.front(), (std::pair<std::uint64_t, std::string>{back, "hello"}));

    // The answer on the incoming flow's id opens the return flow, which the
    // first end reads under its own flow's id.
    EXPECT_EQ(incoming->write_message(back, text_message(*b, "world"), 1u), RESULT_OK);
    EXPECT_EQ(incoming->write_message(back, text_message(*b, "again"), 0u), RESULT_OK);
    ASSERT_TRUE(poll_until({a.get(), b.get()}, [&] {
        return a_peer_events.messages.size() == 2 && b_incoming_events.written.size() == 2 &&
               !a_peer_events.written.empty();
    }));
    EXPECT_EQ(a_peer_events.messages,
              (std::vector<std::pair<std::uint64_t, std::string>>{{out, "world"}, {out, "again"}}));
    EXPECT_TRUE(a_peer_events.opened.empty()) << "an answer opens no new flow";
    EXPECT_EQ(a_peer_events.written, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{out, 0}}));
    EXPECT_EQ(b_incoming_events.written, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{back, 0}, {back, 0}}));

    // A following message on a flow that was never opened fails; a closed
    // flow tells its user once, with code 0, and takes no more messages.
    const std::uint64_t unknown = a_peer->new_flow_id();
    EXPECT_EQ(a_peer->write_message(unknown, text_message(*a, "lost"), 0u), RESULT_OK);
    a_peer->close_flow(out);
    ASSERT_TRUE(poll_until({a.get(), b.get()},
                           [&] { return a_peer_events.written.size() == 2 && !a_peer_events.flow_closed.empty(); }));
    EXPECT_EQ(a_peer_events.written.back(), (std::pair<std::uint64_t, std::uint32_t>{unknown, 1}));
    EXPECT_EQ(a_peer_events.flow_closed, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{out, 0}}));
    EXPECT_EQ(a_peer->write_message(out, text_message(*a, "late"), 0u), RESULT_OK);
    ASSERT_TRUE(poll_until({a.get(), b.get()}, [&] { return a_peer_events.written.size() == 3; }));
    EXPECT_EQ(a_peer_events.written.back(), (std::pair<std::uint64_t, std::uint32_t>{out, 1}));

    // The far end is asked to close: it acknowledges and reports code 0; the
    // end that closed hears nothing more.
    a_peer->close();
    ASSERT_TRUE(poll_until({a.get(), b.get()}, [&] { return !b_incoming_events.closed.empty(); }));
    EXPECT_EQ(b_incoming_events.closed, std::vector<std::uint32_t>{0});
    EXPECT_FALSE(b_server_events.incoming.front()->is_open());
    EXPECT_TRUE(a_peer_events.closed.empty());
    EXPECT_EQ(a_peer_events.connected, std::vector<std::uint32_t>{0});
}

TEST(StackInterface, CreateFindsTheClosestImplementationAndSaysWhatItUsed) {
    struct row {
        std::uint32_t version, generation, mode;
        bool made;
        std::uint32_t want_version, want_generation, want_mode;
        const char* log;
    };
    const row rows[] = {
        {1, 1, 0, true, 1, 1, 0, nullptr},
        {1, 1, 1, true, 1, 1, 0, nullptr},
        {1, 2, 0, true, 1, 1, 0, nullptr},
        {3, 1, 0, true, 1, 1, 0, "Use ver 1 for requested version 3"},
        {1, 1, 2, false, 1, 1, 2, "Could not find any implents for rtmfpstack"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << "/" << r.generation << "/" << r.mode);
        LogRecorder log;
        std::uint32_t version = r.version, generation = r.generation, mode = r.mode;
        StackPtr stack(create_rtmfpstack(&version, &generation, &mode));
        EXPECT_EQ(stack != nullptr, r.made);
        EXPECT_EQ(version, r.want_version);
        EXPECT_EQ(generation, r.want_generation);
        EXPECT_EQ(mode, r.want_mode);
        if (r.log) {
            EXPECT_EQ(log.containing(r.log).size(), 1u);
        }
    }
}

TEST(StackInterface, SessionOperationsAnswerByStateAndAStoppedStackDoesNothing) {
    StackPtr stack = make_stack();
    EventRecorder events, peer_events;
    stack_interface_session* server = stack->create_session();
    stack_interface_session* peer = stack->create_session();
    EXPECT_EQ(server->id() % 2, 0u);
    EXPECT_EQ(peer->id(), server->id() + 2);

    EXPECT_EQ(server->connect("rtmfp://127.0.0.1:1935"), RESULT_WRONG_STATE) << "no event handler yet";
    EXPECT_EQ(server->set_event_handler(&events), RESULT_OK);
    EXPECT_EQ(server->set_event_handler(&events), RESULT_WRONG_STATE);
    EXPECT_EQ(peer->set_event_handler(&peer_events), RESULT_OK);
    const std::uint8_t far_id[32] = {};
    EXPECT_EQ(peer->connect_peer(server, far_id), RESULT_SERVER_NOT_OPEN);
    Message* message = stack->create_message();
    EXPECT_EQ(message->data(), nullptr);
    ASSERT_NE(message->buffer(), nullptr) << "a writer resizes and writes at buffer";
    message->resize(5);
    EXPECT_EQ(std::vector<std::uint8_t>(message->data(), message->data() + 5), std::vector<std::uint8_t>(5, 0));
    Message* next = stack->create_message();
    EXPECT_EQ(next->id(), message->id() + 1);
    next->release();
    EXPECT_EQ(server->write_message(2, message, 0u), RESULT_WRONG_STATE) << "the message stays with its writer";
    message->release();

    // A URL of another scheme fails in the core, and the attempt ends with 1.
    EXPECT_EQ(server->connect("http://127.0.0.1/"), RESULT_OK);
    EXPECT_EQ(server->inner_state(), stack_interface_session::CONNECTING);
    ASSERT_TRUE(poll_until({stack.get()}, [&] { return !events.connected.empty(); }));
    EXPECT_EQ(events.connected, std::vector<std::uint32_t>{1});
    EXPECT_EQ(server->inner_state(), stack_interface_session::CLOSED);

    std::uint32_t error = 0;
    stack->stop();
    EXPECT_EQ(stack->poll(&error), 0u);
    EXPECT_EQ(error, 4u);
    stack->restart();
    stack->poll(&error);
    EXPECT_EQ(error, 0u);
    server->release();
    peer->release();
}

}  // namespace
