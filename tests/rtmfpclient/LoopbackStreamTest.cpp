#include <gtest/gtest.h>

#include <sstream>

#include "rtmfpclient.h"
#include "server_connection_impl.h"
#include "tests/rtmfp/StackRig.h"
#include "tests/rtmfpclient/RecordingStack.h"

namespace clienttest {
namespace {

using rtmfplib_client::peer_listener;
using rtmfplib_client::peer_stream;
using rtmfplib_client::peer_stream2;
using rtmfplib_client::server_connection;
using rtmfptest::poll_until;

bytes wire_vlu(std::uint64_t value) {
    bytes out{static_cast<std::uint8_t>(value & 0x7F)};
    for (value >>= 7; value != 0; value >>= 7)
        out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

bytes chunk_option(std::uint64_t type, const bytes& value) {
    const bytes typed = cat({wire_vlu(type), value});
    return cat({wire_vlu(typed.size()), typed});
}

// A User Data chunk from the server: the whole message, first of a new flow
// that answers the client's flow answered_flow.
std::string answer_chunk_hex(std::uint64_t answered_flow, const bytes& message) {
    const bytes body = cat({{0x80},
                            wire_vlu(2000),
                            wire_vlu(1),
                            wire_vlu(1),
                            chunk_option(0x00, {0x54, 0x43, 0x04, 0x00}),
                            chunk_option(0x0A, wire_vlu(answered_flow)),
                            {0x00},
                            message});
    const bytes chunk =
        cat({{0x10, static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())}, body});
    std::string text = hex(chunk);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// Two client objects on two stacks, each connected to the rendezvous. Its
// server answers the connect command with a "_result" that the test puts in
// the session as real chunks, on the flow the command came on.
class LoopbackStreams : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(rendezvous.port(), 0) << "the rendezvous did not start";
        ASSERT_TRUE(a_stack && b_stack);
        a = connect(*a_stack, a_events);
        b = connect(*b_stack, b_events);
    }
    void TearDown() override {
        for (auto* object : released) object->release();
        if (a) a->release();
        if (b) b->release();
        poll_until(
            {a_stack.get(), b_stack.get()}, [] { return false; }, std::chrono::milliseconds(50));
    }

    bool poll_both(const std::function<bool()>& done) { return poll_until({a_stack.get(), b_stack.get()}, done); }

    server_connection* connect(rtmfplib::rtmfpstack& stack, EventLog& events) {
        server_connection* connection = rtmfplib_client::create_server_connection(&stack);
        connection->add_local_address("127.0.0.1");
        connection->set_event_handler(&events);
        EXPECT_EQ(connection->connect(rendezvous.url().c_str()), 0);
        auto& impl = static_cast<rtmfplib_client::server_connection_impl&>(*connection);
        EXPECT_TRUE(poll_until({&stack}, [&] { return impl.server_session()->is_open(); }));
        const auto peer_line = rendezvous.line_starting("peer ");
        EXPECT_TRUE(peer_line.has_value());
        if (!peer_line) return connection;
        std::istringstream peer_words(peer_line->substr(5));
        int sid = 0;
        peer_words >> sid;
        std::optional<std::string> data_line;
        EXPECT_TRUE(poll_until({&stack}, [&] {
            data_line = rendezvous.line_starting("data " + std::to_string(sid) + " ", std::chrono::milliseconds(1));
            return data_line.has_value();
        }));
        if (!data_line) return connection;
        std::istringstream data_words(data_line->substr(5));
        std::uint64_t wire_flow = 0;
        data_words >> sid >> wire_flow;
        rendezvous.command("raw " + std::to_string(sid) + " " +
                           answer_chunk_hex(wire_flow, connect_result("NetConnection.Connect.Success")));
        EXPECT_TRUE(poll_until({&stack}, [&] { return !events.lines.empty(); }));
        EXPECT_EQ(events.lines, std::vector<std::string>{"server 0"});
        return connection;
    }

    rtmfptest::RendezvousProcess rendezvous;
    rtmfptest::StackPtr a_stack = rtmfptest::make_stack();
    rtmfptest::StackPtr b_stack = rtmfptest::make_stack();
    EventLog a_events;
    EventLog b_events;
    server_connection* a = nullptr;
    server_connection* b = nullptr;
    std::vector<rtmfplib_client::client_object_base*> released;
};

TEST_F(LoopbackStreams, PeersPlayAStreamAndExchangeCommandsDataAndRawMessages) {
    ASSERT_TRUE(a->is_connected() && b->is_connected());
    peer_listener* listener = a->create_listener();
    released.push_back(listener);
    listener->set_event_handler(&a_events);
    listener->listen("live", a);

    InvokeLog b_status("o");
    InvokeLog b_data("sn");
    RawLog b_raw;
    peer_stream2* played = b->create_stream();
    released.push_back(played);
    played->set_event_handler(&b_events);
    played->register_handler("onStatus", &b_status);
    played->register_handler("onData", &b_data);
    played->set_raw_handler(&b_raw);
    played->play(a->local_peer_id(), "live", b);

    ASSERT_TRUE(poll_both([&] { return !a_events.reported.empty() && b_events.lines.size() == 2; }));
    EXPECT_EQ(b_events.lines.back(), "stream ? 0 state 3");
    peer_stream2* served = a_events.reported.front();
    released.push_back(served);
    EXPECT_EQ(served->state(), peer_stream::STATE_OPEN);
    EXPECT_EQ(std::memcmp(served->peer_id(), b->local_peer_id(), 32), 0);
    ASSERT_TRUE(poll_both([&] { return !b_status.calls.empty(); }));
    EXPECT_EQ(b_status.calls, std::vector<std::string>{"{code:NetStream.Play.Start}"});
    ASSERT_NE(played->statistics(), nullptr);
    EXPECT_EQ(std::string(played->statistics()->peer_address()).rfind("127.0.0.1:", 0), 0u);

    InvokeLog a_data("sn");
    RawLog a_raw;
    served->register_handler("onData", &a_data);
    served->set_raw_handler(&a_raw);

    rtmfplib::amf::amf_value_pool pool;
    // An AMF0 string value is a view: its text outlives it.
    const std::string a_text = "from a";
    const std::string b_text = "from b";
    rtmfplib::amf::amf0_string from_a(a_text);
    rtmfplib::amf::amf0_string from_b(b_text);
    rtmfplib::amf::amf_int64_indouble number(12345);
    const rtmfplib::amf::amf_type_base* a_values[] = {&from_a, &number};
    const rtmfplib::amf::amf_type_base* b_values[] = {&from_b, &number};
    served->send("onData", 2, a_values);
    played->send("onData", 2, b_values);
    const bytes frame(3000, 'f');  // larger than a packet: sent in fragments
    served->send_raw(40, 0x09, static_cast<std::uint32_t>(frame.size()), frame.data());
    played->send_raw(41, 0x08, 5, reinterpret_cast<const std::uint8_t*>("audio"));

    ASSERT_TRUE(poll_both([&] {
        return !a_data.calls.empty() && !b_data.calls.empty() && !a_raw.messages.empty() && !b_raw.messages.empty();
    }));
    EXPECT_EQ(b_data.calls, std::vector<std::string>{"from a|12345"});
    EXPECT_EQ(a_data.calls, std::vector<std::string>{"from b|12345"});
    EXPECT_EQ(b_raw.messages, std::vector<std::string>{"9 40 " + std::string(3000, 'f')});
    EXPECT_EQ(a_raw.messages, std::vector<std::string>{"8 41 audio"});
}

TEST_F(LoopbackStreams, PlayOfANameNobodyListensToFailsThePlayer) {
    peer_listener* listener = a->create_listener();
    released.push_back(listener);
    listener->listen("live", a);
    peer_stream2* played = b->create_stream();
    released.push_back(played);
    played->set_event_handler(&b_events);
    played->play(a->local_peer_id(), "elsewhere", b);

    ASSERT_TRUE(poll_both([&] { return b_events.lines.size() == 2; }));
    EXPECT_EQ(b_events.lines.back().rfind("stream ? ", 0), 0u) << b_events.lines.back();
    EXPECT_NE(b_events.lines.back(), "stream ? 0 state 3");
    EXPECT_EQ(played->state(), peer_stream::STATE_CLOSED);
    EXPECT_EQ(listener->accept(), nullptr);
}

}  // namespace
}  // namespace clienttest
