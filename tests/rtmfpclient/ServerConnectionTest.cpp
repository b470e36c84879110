#include <gtest/gtest.h>

#include <array>

#include "amfvalues.h"
#include "rtmfpclient.h"
#include "tests/rtmfp/RtmfpTestSupport.h"
#include "tests/rtmfpclient/RecordingStack.h"

namespace clienttest {
namespace {

using rtmfplib_client::server_connection;

// A member name of an AMF0 object: its 16-bit length, then its bytes.
bytes member_name(const std::string& name) {
    return cat({{0x00, static_cast<std::uint8_t>(name.size())}, text_bytes(name)});
}

const bytes number_one = {0x00, 0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const bytes number_zero = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

class ServerConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection->set_lock(&lock);
        events.lock = &lock;
    }
    void TearDown() override {
        if (connection) connection->release();
        EXPECT_EQ(lock.misuses, 0);
        EXPECT_FALSE(lock.held);
    }

    RecordingSession& server() { return *stack.sessions.at(0); }
    rtmfplib::rtmfpstack_events& server_events() { return *server().events; }

    // Connects and lets the server session open with local port 51000.
    void open_server() {
        connection->set_event_handler(&events);
        ASSERT_EQ(connection->connect("rtmfp://127.0.0.1:1935"), 0);
        server().open = true;
        server().address.port = 51000;
        server().near.assign(32, 0xA5);
        server_events().on_connected(0);
    }
    void answer(const bytes& data, std::uint64_t flow_id = 1) {
        server_events().on_message(flow_id, message_of(data), 0);
    }
    std::vector<written_message> peer_info_writes() {
        std::vector<written_message> found;
        for (const auto& message : server().written) {
            const auto name = text_bytes("setPeerInfo");
            if (std::search(message.data.begin(), message.data.end(), name.begin(), name.end()) != message.data.end())
                found.push_back(message);
        }
        return found;
    }

    RecordingStack stack;
    CheckingLock lock;
    EventLog events;
    server_connection* connection = rtmfplib_client::create_server_connection(&stack);
};

TEST_F(ServerConnectionTest, ConnectCommandIsWrittenByteForByteOnTheCommandFlow) {
    open_server();
    EXPECT_EQ(server().url, "rtmfp://127.0.0.1:1935");
    const std::string url = "rtmfp://127.0.0.1:1935";
    // clang-format off: grouped by AMF value
    const bytes expected = cat({
        {0x14, 0x00, 0x00, 0x00, 0x00},
        {0x02, 0x00, 0x07},
        text_bytes("connect"),
        number_one,
        {0x05, 0x03},
        member_name("app"),
        {0x02, 0x00, 0x00},
        member_name("flashVer"),
        {0x02, 0x00, 0x10},
        text_bytes("WIN 11,5,502,135"),
        member_name("swfUrl"),
        {0x06},
        member_name("tcUrl"),
        {0x02, 0x00, static_cast<std::uint8_t>(url.size())},
        text_bytes(url),
        member_name("fpad"),
        {0x01, 0x00},
        member_name("capabilities"),
        {0x00, 0x40, 0x6D, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00},
        member_name("videoFunction"),
        number_one,
        member_name("pageUrl"),
        {0x06},
        member_name("objectEncoding"),
        {0x00, 0x40, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x00, 0x00, 0x09},
    });
    // clang-format on
    ASSERT_EQ(server().written.size(), 1u);
    EXPECT_EQ(server().written[0].flow_id, 1u);
    EXPECT_EQ(server().written[0].kind, 66u);
    EXPECT_EQ(hex(server().written[0].data), hex(expected));
    EXPECT_FALSE(connection->is_connected());
    EXPECT_EQ(connection->local_peer_id(), nullptr);
    EXPECT_EQ(connection->create_stream(), nullptr);
    EXPECT_EQ(connection->create_listener(), nullptr);
}

TEST_F(ServerConnectionTest, SuccessAnnouncesEachLocalAddressOnceWithTheStackPort) {
    connection->add_local_address("A");
    connection->add_local_address("B");
    connection->add_local_address("A");
    open_server();
    answer(connect_result("NetConnection.Connect.Success"));

    // clang-format off: grouped by AMF value
    const bytes expected = cat({
        {0x11, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x02, 0x00, 0x0B},
        text_bytes("setPeerInfo"),
        number_zero,
        {0x05},
        {0x02, 0x00, 0x07},
        text_bytes("A:51000"),
        {0x02, 0x00, 0x07},
        text_bytes("B:51000"),
    });
    // clang-format on
    const auto announced = peer_info_writes();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].flow_id, 1u);
    EXPECT_EQ(announced[0].kind, 0u);
    EXPECT_EQ(hex(announced[0].data), hex(expected));
    EXPECT_EQ(events.lines, std::vector<std::string>{"server 0"});
    EXPECT_TRUE(connection->is_connected());
    ASSERT_NE(connection->local_peer_id(), nullptr);
    EXPECT_EQ(connection->local_peer_id()[31], 0xA5);
}

// How the answers to the connect command end up.
TEST_F(ServerConnectionTest, ConnectAnswersDecideTheOutcome) {
    struct answer_case {
        const char* what;
        std::vector<bytes> answers;
        bool with_address;
        bool with_handler;
        std::vector<std::string> events;
        bool connected;
        std::size_t announcements;
    };
    const bytes success = connect_result("NetConnection.Connect.Success");
    // clang-format off: packed, not one field a line
    const std::vector<answer_case> cases = {
        {"refused, then accepted",
         {connect_result("NetConnection.Connect.Rejected"), success},
         true,
         true,
         {"server -1", "server 0"},
         true,
         1},
        {"refused only", {connect_result("NetConnection.Connect.Rejected")}, true, true, {"server -1"}, false, 0},
        {"information object without a null before it",
         {connect_result("NetConnection.Connect.Success", false)},
         true,
         true,
         {"server 0"},
         true,
         1},
        {"an _error is not an answer",
         {connect_result("NetConnection.Connect.Success", true, "_error"), success},
         true,
         true,
         {"server 0"},
         true,
         1},
        {"no local address", {success}, false, true, {"server 0"}, true, 0},
        {"no event handler", {success}, true, false, {}, true, 0},
        {"AMF3 command before success", {amf3_command("setPeerList", amf0_string("x"))}, true, true, {}, false, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingStack local_stack;
        EventLog log;
        server_connection* conn = rtmfplib_client::create_server_connection(&local_stack);
        if (c.with_address) conn->add_local_address("127.0.0.1");
        if (c.with_handler) conn->set_event_handler(&log);
        conn->connect("rtmfp://127.0.0.1:1935");
        RecordingSession& session = *local_stack.sessions.at(0);
        session.open = true;
        session.events->on_connected(0);
        for (const bytes& data : c.answers) session.events->on_message(1, message_of(data), 0);
        EXPECT_EQ(log.lines, c.events);
        EXPECT_EQ(conn->is_connected(), c.connected);
        EXPECT_EQ(session.written.size(), 1 + c.announcements);
        conn->release();
        EXPECT_TRUE(session.released);
    }
}

TEST_F(ServerConnectionTest, SessionEndsAreReportedByStage) {
    struct end_case {
        const char* what;
        bool succeed_first;
        bool opened;
        std::uint32_t code;
        std::string reported;
    };
    const std::vector<end_case> cases = {
        {"open failed", false, false, 3, "server 3"},
        {"closed before success with no code", false, true, 0, "server 111"},
        {"closed before success with a code", false, true, 7, "server 7"},
        {"closed after success", true, true, 5, "disconnected none 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingStack local_stack;
        EventLog log;
        server_connection* conn = rtmfplib_client::create_server_connection(&local_stack);
        conn->set_event_handler(&log);
        conn->connect("rtmfp://127.0.0.1:1935");
        RecordingSession& session = *local_stack.sessions.at(0);
        if (!c.opened) {
            session.events->on_connected(c.code);
        } else {
            session.open = true;
            session.events->on_connected(0);
            if (c.succeed_first)
                session.events->on_message(1, message_of(connect_result("NetConnection.Connect.Success")), 0);
            session.events->on_closed(c.code);
        }
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back(), c.reported);
        conn->release();
    }
}

TEST_F(ServerConnectionTest, SecondConnectAndForeignFlowsChangeNothing) {
    rtmfptest::LogRecorder logs;
    open_server();
    EXPECT_EQ(connection->connect("rtmfp://127.0.0.1:1936"), 0);
    EXPECT_EQ(stack.sessions.size(), 1u);
    EXPECT_EQ(logs.containing("Duplicate calling for server connection").size(), 1u);

    answer(connect_result("NetConnection.Connect.Success"), 3);
    EXPECT_FALSE(connection->is_connected());
    EXPECT_EQ(logs.containing("Server send data in unexpected flow 3").size(), 1u);
    EXPECT_EQ(server().written.size(), 1u);
}

TEST_F(ServerConnectionTest, ServerCommandsReachTheFirstHandlerOfTheirName) {
    InvokeLog first("sn");
    InvokeLog second("s");
    connection->register_handler("setPeerList", &first);
    connection->register_handler("setPeerList", &second);
    open_server();
    const bytes arguments = cat({amf0_string("peer"), amf0_number(42)});
    answer(amf3_command("setPeerList", arguments));
    EXPECT_TRUE(first.calls.empty()) << "not connected yet";

    answer(connect_result("NetConnection.Connect.Success"));
    answer(amf3_command("setPeerList", arguments));
    answer(amf3_command("unknownCall", arguments));
    EXPECT_EQ(first.calls, std::vector<std::string>{"peer|42"});
    EXPECT_TRUE(second.calls.empty());
}

TEST_F(ServerConnectionTest, HandlersGetAtMostThirtyTwoParameters) {
    rtmfptest::LogRecorder logs;
    InvokeLog many(std::string(40, 'n'));
    connection->register_handler("many", &many);
    open_server();
    answer(connect_result("NetConnection.Connect.Success"));
    bytes arguments;
    for (int i = 0; i < 40; ++i) arguments = cat({arguments, amf0_number(i)});
    answer(amf3_command("many", arguments));
    ASSERT_EQ(many.calls.size(), 1u);
    std::string expected;
    for (int i = 0; i < 32; ++i) expected += (i ? "|" : "") + std::to_string(i);
    EXPECT_EQ(many.calls[0], expected);
    EXPECT_EQ(logs.containing("Message invoking require more than 32 parameters").size(), 1u);
}

TEST_F(ServerConnectionTest, CallsCarryAmf0ValuesAndSwitchToAmf3ForObjects) {
    rtmfplib::amf::amf_value_pool pool;
    const std::string abc = "abc";  // the value is a view of it
    rtmfplib::amf::amf0_string text(abc);
    rtmfplib::amf::amf_object object(pool, true);
    object.set_int("n", 5);
    const rtmfplib::amf::amf_type_base* values[] = {&text, &object};

    open_server();
    connection->call("getPeerList", 2, values);
    EXPECT_EQ(server().written.size(), 1u) << "nothing is sent before success";

    answer(connect_result("NetConnection.Connect.Success"));
    connection->call("getPeerList", 2, values);
    ASSERT_EQ(server().written.size(), 2u);
    // clang-format off: grouped by AMF value
    const bytes expected = cat({
        {0x11, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x02, 0x00, 0x0B},
        text_bytes("getPeerList"),
        number_zero,
        {0x05},
        {0x02, 0x00, 0x03},
        text_bytes("abc"),
        // switch to AMF3: an anonymous dynamic object {n: 5}
        {0x11, 0x0A, 0x0B, 0x01, 0x03},
        text_bytes("n"),
        {0x04, 0x05, 0x01},
    });
    // clang-format on
    EXPECT_EQ(server().written[1].kind, 0u);
    EXPECT_EQ(hex(server().written[1].data), hex(expected));
}

// Every length and count in a server's message is checked against what is
// left of it: cut or corrupted messages are dropped one by one, and the
// connection goes on.
TEST_F(ServerConnectionTest, BrokenServerMessagesAreDroppedAlone) {
    InvokeLog handler("sn");
    connection->register_handler("setPeerList", &handler);
    open_server();
    const bytes success = connect_result("NetConnection.Connect.Success");
    for (std::size_t cut = 0; cut < success.size(); ++cut)
        answer(bytes(success.begin(), success.begin() + static_cast<std::ptrdiff_t>(cut)));
    bytes long_name = success;
    long_name[6] = 0xFF;  // the name's length runs past the end
    answer(long_name);
    EXPECT_FALSE(connection->is_connected());
    EXPECT_TRUE(events.lines.empty());

    answer(success);
    ASSERT_TRUE(connection->is_connected());
    const bytes good = amf3_command("setPeerList", cat({amf0_string("peer"), amf0_number(1)}));
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        answer(bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    const std::vector<bytes> wrong = {
        amf3_command("setPeerList", cat({amf0_number(1), amf0_string("peer")})),  // types swapped
        amf3_command("setPeerList", amf0_string("peer")),                         // one missing
        amf3_command("setPeerList", cat({amf0_string("peer"), amf0_number(1)}), false),
        amf3_command("setPeerList", cat({{0x11, 0x06, 0x7F}, amf0_number(1)})),  // AMF3 string past the end
    };
    for (const bytes& data : wrong) answer(data);
    EXPECT_TRUE(handler.calls.empty());
    answer(good);
    EXPECT_EQ(handler.calls, std::vector<std::string>{"peer|1"});
}

}  // namespace
}  // namespace clienttest
