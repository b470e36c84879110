#include <gtest/gtest.h>

#include <string>

#include "engine/protocol/rtmfp/PeerId.h"
#include "tests/engine/protocol/rtmfp/RtmfpEngineSide.h"

namespace {

using protocol::rtmfp::Manager;
using protocol::rtmfp::PeerIdFromHex;
using protocol::rtmfp::PeerIdToHex;
using rtmfptest::FakePeerStream;
using rtmfptest::RtmfpEngineSide;
using rtmfptest::TestPeerHex;
using rtmfptest::TestPeerId;

TEST(RtmfpPeerId, HexTextReadsOnlyLowerCaseDigitsInPairs) {
    const struct {
        std::string text;
        std::string expected;  // the id's text
    } cases[] = {
        {"0A", "00" + std::string(62, '0')},
        {"f", "f0" + std::string(62, '0')},
        {"0123456789abcdef", "0123456789abcdef" + std::string(48, '0')},
        {std::string(70, 'e'), std::string(64, 'e')},
        {"zz1", "0010" + std::string(60, '0')},
    };
    for (const auto& c : cases) EXPECT_EQ(PeerIdToHex(PeerIdFromHex(c.text)), c.expected) << c.text;
}

class RtmfpManagerTest : public ::testing::Test {
protected:
    void SetUp() override { side.ConnectCommonPart(); }

    // Far peer n's stream opens at our listener and its peer says hello.
    FakePeerStream* Admit(uint8_t n) {
        FakePeerStream* stream = side.IncomingStream(n);
        EXPECT_TRUE(stream->Receive(protocol::rtmfp::Session::kPipeCall, rtmfptest::AcceptedHello()));
        return stream;
    }
    int32_t SetSizes() const {
        const auto& impl = side.impl();
        return static_cast<int32_t>(impl.pending_ids.size() + impl.connecting_streams.size() +
                                    impl.open_sessions.size() + impl.fixed_sessions.size());
    }

    rtmfptest::RtmfpLogLines log;
    RtmfpEngineSide side;
};

TEST_F(RtmfpManagerTest, ConnectingTheServerListensUnderTheGroupAndTakesTheOwnId) {
    ASSERT_EQ(side.client.listeners.size(), 1u);
    EXPECT_EQ(side.client.listeners[0]->listenedName, "group-1");
    EXPECT_EQ(side.client.listeners[0]->events, &side.impl());
    EXPECT_EQ(side.manager->idText, TestPeerHex(0xEE));
    EXPECT_EQ(side.client.connection()->url, "rtmfp://127.0.0.1:1935");
    EXPECT_EQ(side.client.connection()->localAddresses, std::vector<std::string>{"127.0.0.3"})
        << "an engine listening on one address announces only that one";
    EXPECT_EQ(side.events.managerOpens, std::vector<int32_t>{0});
    EXPECT_FALSE(side.manager->Open()) << "not while connecting or open";
}

TEST_F(RtmfpManagerTest, LearnedIdsArePlayedFifteenAtATimeAndKnownOnesAreIgnored) {
    for (uint8_t n = 1; n <= 20; ++n) side.impl().add_peer_id(TestPeerHex(n));
    side.impl().add_peer_id(TestPeerId(3));   // connecting
    side.impl().add_peer_id(TestPeerId(18));  // pending
    EXPECT_EQ(side.client.PlayedStreams().size(), 15u);
    EXPECT_EQ(side.impl().pending_ids.size(), 5u);
    const FakePeerStream* first = side.client.PlayedStreams()[0];
    EXPECT_EQ(first->id, TestPeerId(1));
    EXPECT_EQ(first->playedName, "group-1");
    side.impl().on_peer_stream(side.client.PlayedStreams()[0], 0);
    side.impl().on_peer_stream(side.client.PlayedStreams()[1], 14);
    EXPECT_EQ(side.client.PlayedStreams().size(), 17u) << "success or failure frees a place";
    EXPECT_TRUE(side.client.PlayedStreams()[1]->released);
    EXPECT_EQ(side.impl().open_sessions.size(), 1u);
    side.impl().add_peer_id(TestPeerId(1));  // open
    EXPECT_EQ(side.impl().pending_ids.size(), 3u);
    EXPECT_EQ(side.context.GetConnections().rtmfpTotalNodeCount, SetSizes());
}

TEST_F(RtmfpManagerTest, AdmissionStopsAtMaxPeersAndOpenStreamsAtThreeTimesThat) {
    for (uint8_t n = 1; n <= 10; ++n) Admit(n);
    EXPECT_EQ(side.impl().fixed_sessions.size(), 10u);
    EXPECT_EQ(side.events.openedSessions.size(), 10u);
    side.impl().add_peer_id(TestPeerId(90));
    EXPECT_TRUE(side.impl().pending_ids.empty()) << "no id is learned while the set is full";

    FakePeerStream* eleventh = Admit(11);
    EXPECT_TRUE(log.Contains("Drop an fixed peer: " + TestPeerHex(11)));
    EXPECT_TRUE(eleventh->released);
    EXPECT_EQ(side.impl().open_sessions.count(TestPeerId(11)), 0u);

    for (uint8_t n = 20; n < 50; ++n) side.IncomingStream(n);
    EXPECT_EQ(side.impl().open_sessions.size(), 30u);
    FakePeerStream* extra = side.IncomingStream(50);
    EXPECT_TRUE(extra->released);
    EXPECT_TRUE(log.Contains("Drop an new peer: " + TestPeerHex(50) + " with code 0"));
    EXPECT_EQ(side.context.GetConnections().rtmfpTotalNodeCount, SetSizes());
}

TEST_F(RtmfpManagerTest, ASecondStreamOfAnAdmittedPeerDoesNotUnseatIt) {
    Admit(5);
    const auto admitted = side.SessionOf(5);
    FakePeerStream* again = Admit(5);  // its session cannot be pinned and closes
    EXPECT_TRUE(again->released);
    EXPECT_EQ(side.impl().open_sessions.count(TestPeerId(5)), 0u);
    ASSERT_EQ(side.impl().fixed_sessions.count(TestPeerId(5)), 1u);
    EXPECT_EQ(side.impl().fixed_sessions.at(TestPeerId(5)), admitted);
    EXPECT_TRUE(side.impl().fixed_sessions.at(TestPeerId(5))->IsConnected());
}

TEST_F(RtmfpManagerTest, StreamLossIsReportedForAdmittedPeersOnly) {
    FakePeerStream* admitted = Admit(1);
    FakePeerStream* unadmitted = side.IncomingStream(2);
    auto session = side.SessionOf(1);
    side.impl().on_disconnected(admitted, 0);
    side.impl().on_disconnected(unadmitted, 0);
    ASSERT_EQ(side.events.closedSessions.size(), 1u);
    EXPECT_EQ(side.events.closedSessions[0], session.get());
    EXPECT_FALSE(session->IsConnected());
    EXPECT_TRUE(admitted->released && unadmitted->released);
    EXPECT_TRUE(log.Contains("peer stream [" + TestPeerHex(2) + "] disconnect: 0"));

    FakePeerStream* stranger = side.client.MakeStream(TestPeerId(3));
    side.impl().on_disconnected(stranger, 0);
    EXPECT_TRUE(stranger->closed);
    EXPECT_TRUE(log.Contains("ErrorDetect::Operation failed @on_disconnected"));
    EXPECT_EQ(side.context.GetConnections().rtmfpTotalNodeCount, 0);

    side.impl().on_disconnected(nullptr, 5);
    EXPECT_EQ(side.manager->state, Manager::kStateFailed);
    EXPECT_EQ(side.events.managerCloses, 1);
}

TEST_F(RtmfpManagerTest, CloseGivesBackEveryClientObjectWithoutTellingTheChannel) {
    side.impl().add_peer_id(TestPeerId(1));
    Admit(2);
    side.IncomingStream(3);
    ASSERT_TRUE(side.manager->Close());
    EXPECT_TRUE(side.manager->idText.empty());
    EXPECT_EQ(side.manager->state, Manager::kStateIdle);
    for (const auto& stream : side.client.streams) EXPECT_TRUE(stream->released);
    EXPECT_TRUE(side.client.listeners[0]->released);
    EXPECT_TRUE(side.client.connection()->released);
    EXPECT_TRUE(side.events.closedSessions.empty());
}

TEST_F(RtmfpManagerTest, AFailedServerConnectionIsReportedAndReleased) {
    side.manager->state = Manager::kStateConnecting;
    ASSERT_TRUE(side.impl().run_server("127.0.0.1:1936"));
    side.client.connection()->events->on_server_connection(111);
    EXPECT_EQ(side.manager->state, Manager::kStateFailed);
    EXPECT_TRUE(side.client.connection()->released);
    EXPECT_EQ(side.events.managerOpens.back(), 111);
    EXPECT_TRUE(log.Contains("Connect to server failed 111"));
}

}  // namespace
