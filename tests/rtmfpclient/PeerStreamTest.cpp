#include <gtest/gtest.h>

#include "amfvalues.h"
#include "rtmfpclient.h"
#include "tests/rtmfp/RtmfpTestSupport.h"
#include "tests/rtmfpclient/RecordingStack.h"

namespace clienttest {
namespace {

using rtmfplib_client::peer_listener;
using rtmfplib_client::peer_stream;
using rtmfplib_client::peer_stream2;
using rtmfplib_client::server_connection;

const bytes far_peer(32, 0x11);
const bytes sample_access = amf3_data("|RtmpSampleAccess", cat({amf0_bool(false), amf0_bool(false)}));

// The bytes of a message after its 32-bit timestamp: type, then the rest.
bytes without_timestamp(const bytes& data) {
    bytes rest(data.begin() + 5, data.end());
    rest.insert(rest.begin(), data[0]);
    return rest;
}

bytes expected_play(const std::string& name) { return without_timestamp(amf3_command("play", amf0_string(name))); }

class PeerStreamTest : public ::testing::Test {
protected:
    // Every step runs under a lock that tells misuse, as a user's would.
    void SetUp() override {
        connection->set_lock(&lock);
        events.lock = &lock;
        connection->set_event_handler(&events);
        connection->connect("rtmfp://127.0.0.1:1935");
        server().open = true;
        server().events->on_connected(0);
        server().events->on_message(1, message_of(connect_result("NetConnection.Connect.Success")), 0);
        ASSERT_TRUE(connection->is_connected());
    }
    void TearDown() override {
        for (auto* stream : streams) stream->release();
        connection->release();
        EXPECT_EQ(lock.misuses, 0);
        EXPECT_FALSE(lock.held);
    }

    RecordingSession& server() { return *stack.sessions.at(0); }
    RecordingSession& peer(std::size_t n = 1) { return *stack.sessions.at(n); }

    peer_stream2* new_stream(const std::string& label, bool with_handler = true) {
        peer_stream2* stream = connection->create_stream();
        if (with_handler) stream->set_event_handler(&events);
        events.names.push_back({stream, label});
        streams.push_back(stream);
        return stream;
    }
    // A stream of name played to the far peer over a session that is open.
    peer_stream2* open_stream(const std::string& label, const std::string& name = "live") {
        peer_stream2* stream = new_stream(label);
        stream->play(far_peer.data(), name.c_str(), connection);
        RecordingSession& session = peer();
        if (!session.open) {
            session.open = true;
            session.address.address[0] = 1;
            session.address.address[3] = 127;
            session.address.port = 40000;
            session.events->on_connected(0);
        }
        deliver(session.written.back().flow_id, sample_access);
        return stream;
    }
    void deliver(std::uint64_t flow_id, const bytes& data, std::size_t n = 1) {
        peer(n).events->on_message(flow_id, message_of(data), 0);
    }
    // A session the far peer opened through the server.
    RecordingSession& far_opened_session() {
        stack.sessions.push_back(std::make_unique<RecordingSession>());
        RecordingSession& session = *stack.sessions.back();
        session.open = true;
        session.far = far_peer;
        EXPECT_TRUE(server().events->on_incoming(&session.address, far_peer.data(), &session));
        return session;
    }

    RecordingStack stack;
    CheckingLock lock;
    EventLog events;
    server_connection* connection = rtmfplib_client::create_server_connection(&stack);
    std::vector<peer_stream2*> streams;
};

TEST_F(PeerStreamTest, StreamsPlayedBeforeTheSessionOpensPlayWhenItOpens) {
    peer_stream2* one = new_stream("one");
    peer_stream2* two = new_stream("two");
    one->play(far_peer.data(), "live", connection);
    two->play(far_peer.data(), "live", connection);
    ASSERT_EQ(stack.sessions.size(), 2u);
    EXPECT_EQ(peer().connect_peer_calls, 1);
    EXPECT_EQ(peer().far, far_peer);
    EXPECT_TRUE(peer().written.empty());
    EXPECT_EQ(one->statistics(), nullptr);

    peer().open = true;
    peer().address.address[0] = 1;  // 127.0.0.1, host order
    peer().address.address[3] = 127;
    peer().address.port = 40000;
    peer().events->on_connected(0);
    ASSERT_EQ(peer().written.size(), 2u);
    for (const auto& message : peer().written) {
        EXPECT_EQ(message.kind, 129u);
        EXPECT_EQ(hex(without_timestamp(message.data)), hex(expected_play("live")));
    }
    EXPECT_NE(peer().written[0].flow_id, peer().written[1].flow_id);
    EXPECT_EQ(one->state(), peer_stream::STATE_PLAY_SENT);

    deliver(peer().written[0].flow_id, sample_access);
    deliver(peer().written[1].flow_id, sample_access);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"server 0", "stream one 0 state 3", "stream two -1 state 3"}));
    ASSERT_NE(one->statistics(), nullptr);
    EXPECT_STREQ(one->statistics()->peer_address(), "127.0.0.1:40000");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(one->peer_id()), 32), std::string(32, '\x11'));

    // A session that is open already carries a new stream at once.
    peer_stream2* three = new_stream("three");
    three->play(far_peer.data(), "other", connection);
    EXPECT_EQ(stack.sessions.size(), 2u);
    EXPECT_EQ(peer().connect_peer_calls, 1);
    ASSERT_EQ(peer().written.size(), 3u);
    EXPECT_EQ(hex(without_timestamp(peer().written[2].data)), hex(expected_play("other")));
}

TEST_F(PeerStreamTest, SessionThatFailsToOpenFailsItsWaitingStreams) {
    peer_stream2* told = new_stream("told");
    peer_stream2* silent = new_stream("silent", false);
    told->play(far_peer.data(), "live", connection);
    silent->play(far_peer.data(), "live", connection);
    const std::uint64_t told_flow = 2;
    peer().events->on_connected(5);
    EXPECT_EQ(events.lines.back(), "stream told 5 state 4");
    EXPECT_EQ(told->state(), peer_stream::STATE_CLOSED);
    EXPECT_EQ(silent->state(), peer_stream::STATE_IDLE);
    // The session forgot the flows: an answer on one reaches nobody.
    const std::size_t before = events.lines.size();
    deliver(told_flow, sample_access);
    EXPECT_EQ(events.lines.size(), before);
}

TEST_F(PeerStreamTest, OnlySampleAccessOpensAPlayedStream) {
    rtmfptest::LogRecorder logs;
    peer_stream2* one = new_stream("one");
    one->play(far_peer.data(), "live", connection);
    peer().open = true;
    peer().events->on_connected(0);
    const std::uint64_t flow = peer().written.back().flow_id;
    deliver(flow, amf3_data("onMetaData", {}));
    EXPECT_EQ(logs.containing("Unknown response for play request: onMetaData").size(), 1u);
    EXPECT_EQ(one->state(), peer_stream::STATE_PLAY_SENT);

    const std::string text = "x";  // the value is a view of it
    rtmfplib::amf::amf0_string value(text);
    const rtmfplib::amf::amf_type_base* values[] = {&value};
    one->send("onData", 1, values);
    EXPECT_EQ(peer().written.size(), 1u) << "nothing is sent before the stream is open";

    // Cut answers are dropped without effect.
    for (std::size_t cut = 0; cut < sample_access.size(); ++cut)
        deliver(flow, bytes(sample_access.begin(), sample_access.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_EQ(one->state(), peer_stream::STATE_PLAY_SENT);
    deliver(flow, sample_access);
    EXPECT_EQ(one->state(), peer_stream::STATE_OPEN);
}

TEST_F(PeerStreamTest, FarClosesReachTheStreamsAsTheirStageSays) {
    peer_stream2* open = open_stream("open");
    peer_stream2* waiting = new_stream("waiting");
    waiting->play(far_peer.data(), "second", connection);
    const std::uint64_t open_flow = peer().written[0].flow_id;
    const std::uint64_t waiting_flow = peer().written[1].flow_id;

    peer().events->on_flow_closed(0, open_flow);
    peer().events->on_flow_closed(0, waiting_flow);
    peer().events->on_flow_closed(0, 99);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"server 0", "stream open 0 state 3", "disconnected open 0",
                                                      "stream waiting 14 state 4"}));
    EXPECT_EQ(open->state(), peer_stream::STATE_CLOSED);

    // The whole session closing tells every stream still on it.
    peer_stream2* third = open_stream("third", "third");
    peer().events->on_closed(9);
    EXPECT_EQ(events.lines.back(), "disconnected third 9");
    EXPECT_EQ(third->state(), peer_stream::STATE_CLOSED);
}

// The user may release a stream from inside the event that reports it.
TEST_F(PeerStreamTest, StreamReleasedInsideItsEventIsSafe) {
    struct releasing_events : rtmfplib_client::net_status_event {
        void on_server_connection(int) override {}
        void on_peer_stream(peer_stream2* stream, int) override { stream->release(); }
        void on_disconnected(peer_stream2* stream, int) override { stream->release(); }
    } releasing;
    peer_stream2* opened = open_stream("opened");
    peer_stream2* waiting = new_stream("waiting");
    waiting->play(far_peer.data(), "second", connection);
    opened->set_event_handler(&releasing);
    waiting->set_event_handler(&releasing);
    streams.clear();
    RecordingSession& session = peer();
    session.events->on_closed(0);
    EXPECT_TRUE(session.released) << "the session ends with its last stream";
}

TEST_F(PeerStreamTest, ListenerAnswersAFarPeersPlayAndQueuesStreamsNewestFirst) {
    peer_listener* listener = connection->create_listener();
    listener->listen("live", connection);
    RecordingSession& session = far_opened_session();
    session.events->on_message(5, message_of(amf3_command("play", amf0_string("live"))), 0);
    session.events->on_message(6, message_of(amf3_command("play", amf0_string("live"))), 0);

    const auto answers = session.on_flow(5);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].kind, 129u);
    EXPECT_EQ(hex(without_timestamp(answers[0].data)), hex(without_timestamp(sample_access)));
    EXPECT_EQ(answers[1].kind, 0u);
    EXPECT_EQ(hex(answers[1].data), "04 00 00 00 00 00 00 00 1E 84 80");
    EXPECT_EQ(answers[2].kind, 0u);
    const bytes status = cat({{0x03},
                              {0x00, 0x04},
                              text_bytes("code"),
                              amf0_string("NetStream.Play.Start"),
                              {0x00, 0x0B},
                              text_bytes("description"),
                              amf0_string("Started playing media"),
                              {0x00, 0x05},
                              text_bytes("level"),
                              amf0_string("status"),
                              {0x00, 0x00, 0x09}});
    EXPECT_EQ(hex(without_timestamp(answers[2].data)), hex(without_timestamp(amf3_command("onStatus", status))));

    peer_stream2* newest = listener->accept();
    peer_stream2* older = listener->accept();
    ASSERT_NE(newest, nullptr);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(listener->accept(), nullptr);
    EXPECT_EQ(newest->state(), peer_stream::STATE_OPEN);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(newest->peer_id()), 32), std::string(32, '\x11'));
    // The newest answers on its own flow.
    const std::string text = "x";  // the value is a view of it
    rtmfplib::amf::amf0_string value(text);
    const rtmfplib::amf::amf_type_base* values[] = {&value};
    newest->send("onData", 1, values);
    EXPECT_EQ(session.on_flow(6).size(), 4u);
    EXPECT_EQ(hex(without_timestamp(session.on_flow(6).back().data)),
              hex(without_timestamp(amf3_data("onData", amf0_string("x")))));
    // A stream nobody accepted ends with its listener, and gives its flow back.
    session.events->on_message(7, message_of(amf3_command("play", amf0_string("live"))), 0);
    newest->release();
    older->release();
    listener->release();
    EXPECT_EQ(session.closed_flows, std::vector<std::uint64_t>({6, 5, 7}));
}

TEST_F(PeerStreamTest, PlaysTheListenersDoNotHaveAreRefused) {
    rtmfptest::LogRecorder logs;
    peer_listener* listener = connection->create_listener();
    listener->set_event_handler(&events);
    listener->listen("live", connection);
    RecordingSession& session = far_opened_session();
    session.events->on_message(5, message_of(amf3_command("play", amf0_string("other"))), 0);
    EXPECT_EQ(session.closed_flows, std::vector<std::uint64_t>{5});
    EXPECT_EQ(logs.containing("Session request an un-assoced stream other").size(), 1u);

    // Not a play, a play without a name, a cut play: dropped, flow kept.
    const bytes play = amf3_command("play", amf0_string("live"));
    session.events->on_message(6, message_of(amf3_command("publish", amf0_string("live"))), 0);
    session.events->on_message(7, message_of(amf3_command("play", amf0_number(1))), 0);
    session.events->on_message(8, message_of(bytes(play.begin(), play.end() - 2)), 0);
    session.events->on_message(9, message_of(amf3_data("play", amf0_string("live"))), 0);
    EXPECT_EQ(session.closed_flows.size(), 1u);
    EXPECT_TRUE(session.written.empty());

    // With an event handler the stream is reported, not queued.
    events.lines.clear();
    session.events->on_message(10, message_of(play), 0);
    EXPECT_EQ(events.lines, std::vector<std::string>{"stream ? 0 state 3"});
    EXPECT_EQ(listener->accept(), nullptr);
    ASSERT_EQ(events.reported.size(), 1u);
    events.reported[0]->release();
    listener->release();
    EXPECT_TRUE(session.released) << "the session ends with its last stream";
}

// A far peer that opens a session and closes it without playing anything
// must not leave it (and with it the connection) alive for ever.
TEST_F(PeerStreamTest, FarOpenedSessionWithoutStreamsEndsWhenItCloses) {
    RecordingSession& session = far_opened_session();
    EXPECT_FALSE(session.released);
    session.events->on_closed(0);
    EXPECT_TRUE(session.released);
}

TEST_F(PeerStreamTest, OpenStreamsCarryCommandsDataAndRawMessages) {
    rtmfptest::LogRecorder logs;
    peer_stream2* stream = open_stream("one");
    const std::uint64_t flow = peer().written.back().flow_id;
    InvokeLog data_handler("so");
    InvokeLog command_handler("n");
    RawLog raw;
    stream->register_handler("onData", &data_handler);
    stream->register_handler("pipeprocess", &command_handler);

    deliver(flow,
            amf3_data("onData", cat({amf0_string("a"), {0x11, 0x0A, 0x0B, 0x01, 0x03, 'x', 0x06, 0x03, 'y', 0x01}})));
    deliver(flow, amf3_command("pipeprocess", amf0_number(7)));
    deliver(flow, amf3_command("pipeprocess", amf0_number(8), false));  // no command object: refused
    EXPECT_EQ(data_handler.calls, std::vector<std::string>{"a|{x:y}"});
    EXPECT_EQ(command_handler.calls, std::vector<std::string>{"7"});

    deliver(flow, {0x09, 0x00, 0x00, 0x01, 0x00, 'v', 'i', 'd'});
    EXPECT_TRUE(raw.messages.empty()) << "no raw handler yet";
    EXPECT_TRUE(logs.containing("Obtain small raw message").empty());
    stream->set_raw_handler(&raw);
    deliver(flow, {0x09, 0x00, 0x00, 0x01});
    deliver(flow, {0x08, 0x00, 0x00, 0x01, 0x02});
    deliver(flow, {0x09, 0x00, 0x00, 0x01, 0x00, 'v', 'i', 'd'});
    deliver(flow, {0x07, 0x00, 0x00, 0x01, 0x00, 'n', 'o'});
    EXPECT_EQ(raw.messages, (std::vector<std::string>{"8 258 ", "9 256 vid"}));
    EXPECT_EQ(logs.containing("Obtain small raw message with byte 4").size(), 1u);

    const bytes payload = text_bytes("frame");
    stream->send_raw(0x01020304, 0x09, static_cast<std::uint32_t>(payload.size()), payload.data());
    EXPECT_EQ(hex(peer().written.back().data), hex(cat({{0x09, 0x01, 0x02, 0x03, 0x04}, payload})));
    EXPECT_EQ(peer().written.back().kind, 0u);

    EXPECT_THROW(stream->unsupported_control(1), rtmfplib::still_not_implied);
    EXPECT_NO_THROW(stream->unsupported_control(0));
}

TEST_F(PeerStreamTest, CloseGivesBackTheFlowAndTheName) {
    peer_stream2* first = open_stream("first");
    const std::uint64_t flow = peer().written.back().flow_id;
    first->close(0);
    first->close(0);
    EXPECT_EQ(peer().closed_flows, std::vector<std::uint64_t>{flow});
    EXPECT_EQ(first->state(), peer_stream::STATE_CLOSED);
    deliver(flow, sample_access);
    EXPECT_EQ(events.lines.size(), 2u) << "a closed stream hears nothing";

    // The name is free again: a new stream of it is no duplicate.
    open_stream("again");
    EXPECT_EQ(events.lines.back(), "stream again 0 state 3");
}

}  // namespace
}  // namespace clienttest
