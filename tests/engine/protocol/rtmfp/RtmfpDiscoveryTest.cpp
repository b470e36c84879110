#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "amfvalues.h"
#include "engine/core/common/StringSplit.h"
#include "engine/protocol/rtmfp/AmfFields.h"
#include "engine/protocol/rtmfp/ManagerImplv1.h"
#include "engine/protocol/rtmfp/ManagerImplv2.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/protocol/cdn/rtmp/RtmpNginx.h"
#include "tests/engine/protocol/rtmfp/RtmfpEngineSide.h"
#include "tests/support/TestSupport.h"

namespace {

using protocol::rtmfp::Manager;
using protocol::rtmfp::ManagerImplv1;
using protocol::rtmfp::ManagerImplv2;
using rtmfptest::FakePeerStream;
using rtmfptest::RtmfpEngineSide;
using rtmfptest::TestPeerHex;

// python3's http.server as selector and gather server on loopback, answering
// from a script of replies and keeping every request line.
class PythonDiscoveryServer {
public:
    bool Start() {
        SetReplies("{}");
        const std::string script =
            (testsupport::sourceDir() / "tests/engine/protocol/rtmfp/discovery_server.py").string();
        process_ = std::make_unique<protocoltest::ChildProcess>(
            std::vector<std::string>{"python3", script, dir_.path().string()});
        for (int attempt = 0; attempt < 600 && !std::filesystem::exists(dir_ / "port"); ++attempt) usleep(50000);
        if (!std::filesystem::exists(dir_ / "port")) return false;
        host_ = "127.0.0.1:" + testsupport::readFile(dir_ / "port");
        return true;
    }
    // replies: a JSON object of path -> [[status, body], ...].
    void SetReplies(const std::string& replies) {
        testsupport::writeFile(dir_ / "replies.tmp", replies);
        std::filesystem::rename(dir_ / "replies.tmp", dir_ / "replies.json");
    }
    std::vector<std::string> Requests() const {
        if (!std::filesystem::exists(dir_ / "requests.log")) return {};
        std::vector<std::string> lines;
        core::common::SplitString(testsupport::readFile(dir_ / "requests.log"), lines, '\n', 0, true);
        return lines;
    }
    const std::string& host() const { return host_; }
    // Forgets the requests so far.
    void ClearRequests() { std::filesystem::remove(dir_ / "requests.log"); }

private:
    testsupport::TempDir dir_;
    std::unique_ptr<protocoltest::ChildProcess> process_;
    std::string host_;
};

// A JSON string literal of text.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Reply(int status, const std::string& body) {
    return "[" + std::to_string(status) + "," + Quoted(body) + "]";
}

std::string Escaped(const std::string& json) {
    std::string out;
    for (char c : json) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string GatherSuccess(int firstPeer, int count) {
    std::string ids;
    for (int i = 0; i < count; ++i) ids += (i ? "," : "") + Quoted(TestPeerHex(static_cast<uint8_t>(firstPeer + i)));
    return Escaped(R"({"result":"success","value":[)" + ids + "]}");
}

class RtmfpDiscoveryTest : public ::testing::Test {
protected:
    // python3 takes a second or two to start: the tests share one server.
    static void SetUpTestSuite() {
        shared = new PythonDiscoveryServer;
        started = shared->Start();
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started) << "python3 http.server did not start";
        shared->ClearRequests();
    }

    ManagerImplv1& v1() { return dynamic_cast<ManagerImplv1&>(*side.manager->impl); }
    // Waits for the request number count (from 1) and returns it.
    std::string WaitForRequest(size_t count) {
        EXPECT_TRUE(side.io.runUntil([&] { return server.Requests().size() >= count; })) << "request " << count;
        const auto lines = server.Requests();
        return lines.size() >= count ? lines[count - 1] : "";
    }
    // Waits until the manager has armed the wait that follows the answer in
    // flight and returns its length; each wait is taken once.
    int64_t WaitForSchedule() {
        EXPECT_TRUE(side.io.runUntil([&] { return v1().scheduled_delay != -1; }));
        const int64_t delay = v1().scheduled_delay;
        v1().scheduled_delay = -1;
        return delay;
    }
    // The armed wait runs out now.
    void FireTimer() {
        v1().timer.Cancel();
        v1().on_task_timer();
    }
    // Opens played stream number i and lets its peer send an accepted hello.
    void AdmitPlayed(size_t i) {
        FakePeerStream* stream = side.client.PlayedStreams().at(i);
        stream->streamState = 3;
        side.impl().on_peer_stream(stream, 0);
        ASSERT_TRUE(stream->Receive(protocol::rtmfp::Session::kPipeCall, rtmfptest::AcceptedHello()));
    }

    static inline PythonDiscoveryServer* shared = nullptr;
    static inline bool started = false;
    PythonDiscoveryServer& server = *shared;
    rtmfptest::RtmfpLogLines log;
    RtmfpEngineSide side;
};

TEST_F(RtmfpDiscoveryTest, SelectorQueryFollowsARedirectAndRetriesFailuresWithAGrowingDelay) {
    Edit(side.context).connections.selectorServerHost = server.host();
    server.SetReplies(
        "{\"/query\":[" +
        Reply(200, Escaped(R"({"result":"redirect","value":{"mselectorId":")" + server.host() + R"("}})")) + "," +
        Reply(500, "") + "," + Reply(200, "not json") + "," + Reply(200, "") + "," +
        Reply(200, Escaped(R"({"result":"success","value":{"rtmfpId":"127.0.0.1:1935",)"
                           R"("proxyId":")" +
                           server.host() + R"(","maxPeers":12,"fetchRate":0.3}})")) +
        "]}");
    ASSERT_TRUE(side.manager->Open());
    const std::string first = WaitForRequest(1);
    EXPECT_EQ(first.rfind("/query?", 0), 0u) << first;
    EXPECT_NE(first.find("module=rvn"), std::string::npos) << first;
    EXPECT_NE(first.find("version=RVN-0.9.86"), std::string::npos) << first;
    EXPECT_NE(first.find("groupId=group-1"), std::string::npos) << first;
    EXPECT_NE(first.find("type=vod"), std::string::npos) << first;
    EXPECT_EQ(WaitForSchedule(), 5) << "a redirect goes again after 5 ms";
    EXPECT_TRUE(log.Contains("selector is redirected to " + server.host()));
    WaitForRequest(2);  // the real 5 ms wait

    for (int64_t delay : {3000, 6000, 9000}) {
        EXPECT_EQ(WaitForSchedule(), delay);
        EXPECT_EQ(side.manager->state, Manager::kStateIdle);
        FireTimer();
    }
    ASSERT_TRUE(side.io.runUntil([&] { return side.client.connection() != nullptr; }));
    EXPECT_EQ(side.client.connection()->url, "rtmfp://127.0.0.1:1935");
    EXPECT_EQ(side.manager->state, Manager::kStateConnecting);
    EXPECT_EQ(side.manager->maxPeers, 12);
    EXPECT_DOUBLE_EQ(side.context.GetTuning().p2pFetchRate, 0.3);
    EXPECT_EQ(v1().fail_count, 0u);
}

TEST_F(RtmfpDiscoveryTest, ASelectorSuccessWithoutAGatherServerIsAFailure) {
    Edit(side.context).connections.selectorServerHost = server.host();
    server.SetReplies("{\"/query\":[" +
                      Reply(200, Escaped(R"({"result":"success","value":{"rtmfpId":"127.0.0.1:1935"}})")) + "]}");
    ASSERT_TRUE(side.manager->Open());
    EXPECT_EQ(WaitForSchedule(), 3000);
    EXPECT_TRUE(log.Contains("data do not include valid tag proxyId"));
    EXPECT_EQ(v1().rtmfp_server, "127.0.0.1:1935");
    EXPECT_EQ(side.manager->state, Manager::kStateIdle);
}

TEST_F(RtmfpDiscoveryTest, HeartbeatsBringPeersAndAskForTwiceTheFreePlaces) {
    Edit(side.context).connections.rtmfpServerHost = "127.0.0.1:1935";
    Edit(side.context).connections.gatherServerHost = server.host();
    server.SetReplies("{\"/heartBeat\":[" + Reply(200, GatherSuccess(1, 20)) + "," +
                      Reply(200, Escaped(R"({"result":"success","value":null})")) + "]}");
    ASSERT_TRUE(side.manager->Open());
    ASSERT_EQ(side.manager->state, Manager::kStateConnecting) << "both hosts known: no selector";
    side.client.connection()->Accept();
    EXPECT_EQ(side.events.managerOpens, std::vector<int32_t>{0});
    const std::string first = WaitForRequest(1);
    EXPECT_EQ(first.rfind("/heartBeat?", 0), 0u) << first;
    for (const char* part : {"module=rvn", "tid=1", "ver=vod.RVN-0.9.86", "query=1", "expect=20", "neighbors=0",
                             "rtmfpId=127.0.0.1:1935"}) {
        EXPECT_NE(first.find(part), std::string::npos) << part << " in " << first;
    }
    EXPECT_NE(first.find("peerId=" + TestPeerHex(0xEE)), std::string::npos) << first;
    EXPECT_EQ(WaitForSchedule(), 30000);
    EXPECT_EQ(side.client.PlayedStreams().size(), 15u);
    EXPECT_EQ(side.impl().pending_ids.size(), 5u);
    EXPECT_EQ(side.client.PlayedStreams()[0]->playedName, "group-1");
    EXPECT_EQ(side.context.GetConnections().rtmfpTotalNodeCount, 20);

    for (size_t i = 0; i < 4; ++i) AdmitPlayed(i);
    EXPECT_EQ(side.client.PlayedStreams().size(), 19u) << "each answered play starts a waiting one";
    EXPECT_EQ(side.events.openedSessions.size(), 4u);
    FireTimer();
    const std::string second = WaitForRequest(2);
    EXPECT_NE(second.find("query=1"), std::string::npos) << second;
    EXPECT_NE(second.find("expect=12"), std::string::npos) << second;
    EXPECT_NE(second.find("neighbors=4"), std::string::npos) << second;
    EXPECT_EQ(WaitForSchedule(), 30000);

    for (size_t i = 4; i < 11; ++i) AdmitPlayed(i);
    EXPECT_EQ(side.impl().fixed_sessions.size(), 10u);
    EXPECT_TRUE(log.Contains("Drop an fixed peer: " + TestPeerHex(11)));
    EXPECT_TRUE(side.client.PlayedStreams()[10]->released) << "the eleventh is closed by its session";
    FireTimer();
    const std::string third = WaitForRequest(3);
    EXPECT_NE(third.find("query=0"), std::string::npos) << third;
    EXPECT_EQ(third.find("expect="), std::string::npos) << third;
    EXPECT_EQ(WaitForSchedule(), 60000) << "a full peer set waits twice as long";
}

TEST_F(RtmfpDiscoveryTest, HeartbeatAnswersSetTheNextWait) {
    Edit(side.context).connections.rtmfpServerHost = "127.0.0.1:1935";
    Edit(side.context).connections.gatherServerHost = server.host();
    const struct {
        std::string reply;
        int64_t wait;
        const char* logged;  // null: no line expected
    } answers[] = {
        {Reply(200, Escaped(R"({"result":"again"})")), 3000, nullptr},
        {Reply(200, Escaped(R"({"result":"again"})")), 6000, nullptr},
        {Reply(200, ""), 30000, nullptr},
        {Reply(200, Escaped(R"({"result":"failed"})")), 120000, "gather response told request is failed"},
        {Reply(200, Escaped(R"({"result":"maybe"})")), 3000, "unexpect response type(maybe)"},
        {Reply(200, Escaped(R"({"result":"success","value":7})")), 6000, "data do not include valid value"},
        {Reply(404, "nothing"), 9000, "fail: 404 for 3 times"},
    };
    std::string script;
    for (const auto& answer : answers) script += (script.empty() ? "" : ",") + answer.reply;
    server.SetReplies("{\"/heartBeat\":[" + script + "]}");
    ASSERT_TRUE(side.manager->Open());
    side.client.connection()->Accept();
    for (size_t i = 0; i < std::size(answers); ++i) {
        SCOPED_TRACE(answers[i].reply);
        WaitForRequest(i + 1);
        EXPECT_EQ(WaitForSchedule(), answers[i].wait);
        if (answers[i].logged) {
            EXPECT_TRUE(log.Contains(answers[i].logged));
        }
        FireTimer();
    }
}

TEST_F(RtmfpDiscoveryTest, AServerListLongerThanTheManagerCanUseIsCut) {
    Edit(side.context).connections.rtmfpServerHost = "127.0.0.1:1935";
    Edit(side.context).connections.gatherServerHost = server.host();
    server.SetReplies("{\"/heartBeat\":[" + Reply(200, GatherSuccess(1, 200)) + "]}");
    ASSERT_TRUE(side.manager->Open());
    side.client.connection()->Accept();
    WaitForSchedule();
    EXPECT_EQ(side.impl().pending_ids.size() + side.impl().connecting_streams.size(), side.impl().PeerListLimit());
    EXPECT_TRUE(log.Contains("gather response lists 200 peers, 20 taken"));
}

// Discovery through the RTMFP server: the calls go out over the server
// connection and the server's list comes back as a call.
class RtmfpServerDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Edit(side.context).settings.rtmfpImplVersion = 2;
        Edit(side.context).connections.rtmfpServerHost = "127.0.0.1:1935";
    }
    ManagerImplv2& v2() { return dynamic_cast<ManagerImplv2&>(*side.manager->impl); }
    // The object of the last server call named name, decoded into pool.
    rtmfplib::amf::amf_object LastCall(const std::string& name, rtmfplib::amf::amf_value_pool& pool) {
        rtmfplib::amf::amf_object object(pool, false);
        const auto& calls = side.client.connection()->calls;
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            if (call->name != name) continue;
            kept = call->values;
            rtmfplib::amf::amf_reader reader(reinterpret_cast<const uint8_t*>(kept.data()) + 1,
                                             reinterpret_cast<const uint8_t*>(kept.data()) + kept.size());
            reader.read(object);
            break;
        }
        return object;
    }
    // The server calls "setPeerList" with the object fill makes.
    bool ServerSendsPeerList(
        const std::function<void(rtmfplib::amf::amf_object&, rtmfplib::amf::amf_value_pool&)>& fill) {
        rtmfplib::amf::amf_value_pool pool;
        rtmfplib::amf::amf_object list(pool, true);
        fill(list, pool);
        const rtmfplib::amf::amf_type_base* values[] = {&list};
        auto& handlers = side.client.connection()->handlers;
        const auto found = handlers.find(ManagerImplv2::kPeerListCall);
        return found != handlers.end() && rtmfptest::DeliverCall(*found->second, rtmfptest::EncodeValues(1, values));
    }
    void FireTimer() {
        v2().timer.Cancel();
        v2().on_tick_timer();
    }

    rtmfptest::RtmfpLogLines log;
    RtmfpEngineSide side;
    std::string kept;
};

TEST_F(RtmfpServerDiscoveryTest, RegistersThenAsksForPeersAndLearnsTheServersList) {
    Edit(side.context).tuning.p2pHeartbeatInterval = 20;
    ASSERT_TRUE(side.manager->Open());
    ASSERT_NE(dynamic_cast<ManagerImplv2*>(side.manager->impl.get()), nullptr);
    side.client.connection()->Accept();
    rtmfplib::amf::amf_value_pool pool;
    std::string text;
    rtmfplib::amf::amf_object info = LastCall("setMorePeerInfo", pool);
    ASSERT_TRUE(protocol::rtmfp::GetAmfString(info, "peerId", text));
    EXPECT_EQ(text, TestPeerHex(0xEE));
    EXPECT_EQ(info.get_int("playtype", -1), 1);
    EXPECT_EQ(info.get_int("expect", -1), 0);
    EXPECT_EQ(v2().scheduled_delay, 1000) << "the first request follows a second after registering";

    FireTimer();
    info = LastCall("getPeerList", pool);
    EXPECT_EQ(info.get_int("expect", -1), 10);
    EXPECT_EQ(v2().scheduled_delay, 30000) << "an interval of 20 s is raised to 30 s";

    ASSERT_TRUE(ServerSendsPeerList([](rtmfplib::amf::amf_object& list, rtmfplib::amf::amf_value_pool& p) {
        list.set_int("status", 0);
        rtmfplib::amf::amf_array peers(p, true);
        const std::string ids[] = {TestPeerHex(1), "", TestPeerHex(2)};
        for (uint32_t i = 0; i < 3; ++i) {
            rtmfplib::amf::amf_object item(p, true);
            item.set_string("peerid", ids[i]);
            peers.set_reference(i, item);
        }
        rtmfplib::amf::amf_string notAnItem(p, true);
        notAnItem.set("x");
        peers.set_reference(3, notAnItem);
        list.set_reference("peerlist", peers);
    }));
    EXPECT_EQ(side.client.PlayedStreams().size(), 2u);
    EXPECT_TRUE(log.Contains("Invalid peer id at 1"));
    EXPECT_TRUE(log.Contains("Invalid peer item at 3"));

    ASSERT_TRUE(ServerSendsPeerList(
        [](rtmfplib::amf::amf_object& list, rtmfplib::amf::amf_value_pool&) { list.set_int("status", 3); }));
    EXPECT_TRUE(log.Contains("Server indicate error : [3]<no detail>"));
    EXPECT_EQ(side.client.PlayedStreams().size(), 2u);
}

// A pending discovery wait holds its manager: let go of by everyone else,
// the manager lives on until the wait has ended, and the wait's task runs.
TEST_F(RtmfpServerDiscoveryTest, APendingWaitHoldsItsManager) {
    ASSERT_TRUE(side.manager->Open());
    side.client.connection()->Accept();
    ASSERT_EQ(v2().scheduled_delay, ManagerImplv2::kRegisterDelay);
    const auto askedForPeers = [&] {
        const auto& calls = side.client.connection()->calls;
        return std::count_if(calls.begin(), calls.end(), [](const auto& call) { return call.name == "getPeerList"; });
    };
    EXPECT_EQ(askedForPeers(), 0);
    std::weak_ptr<Manager> held = side.manager;
    side.manager.reset();
    EXPECT_FALSE(held.expired()) << "the wait holds the manager";
    if (!held.expired()) {
        EXPECT_TRUE(side.io.runUntil([&] { return askedForPeers() == 1; }, 5.0)) << "the wait's task ran";
    }
    // The side closes a manager as it goes.
    side.manager = held.lock();
    if (!side.manager) side.manager = std::make_shared<Manager>(side.io.context(), side.pool.get(), &side.events);
}

TEST_F(RtmfpServerDiscoveryTest, WithoutAServerAddressTheHttpVariantTakesOver) {
    Edit(side.context).connections.rtmfpServerHost.clear();
    Edit(side.context).connections.selectorServerHost = "127.0.0.1:9";  // never answered in this test
    ASSERT_TRUE(side.manager->Open());
    EXPECT_NE(dynamic_cast<ManagerImplv1*>(side.manager->impl.get()), nullptr);
    EXPECT_TRUE(log.Contains("manager v2 could not be inited"));
}

}  // namespace
