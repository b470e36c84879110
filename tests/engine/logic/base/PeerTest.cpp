#include "engine/logic/base/Peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/common/Log.h"
#include "engine/core/json/Value.h"
#include "engine/protocol/base/Message.h"
#include "tests/engine/core/common/FixedDeviceProbe.h"

namespace logic::base {
namespace {

class PeerTest : public ::testing::Test {
protected:
    core::common::InstalledProbe probe;
};

TEST_F(PeerTest, NewPeerHasNoSpeedAndConsecutiveSerials) {
    Peer first;
    Peer second;
    EXPECT_EQ(first.serialNumber() + 1, second.serialNumber());
    json::Value object;
    first.ToJson(object);
    EXPECT_EQ(-1, object["lastReceiveSpeed"].asInt64());
    for (const char* key : {"totalReceiveBytes", "totalSendPieces", "totalReceiveRanges", "pendingRequestCount"}) {
        EXPECT_EQ(0, object[key].asInt64()) << key;
    }
    EXPECT_EQ("unknown", object["type"].asString());
}

TEST_F(PeerTest, BadPiecesHideAnnouncedOnesPerKind) {
    Peer peer;
    peer.SetHas(0, 7, true);
    EXPECT_TRUE(peer.HasPiece(0, 7));
    EXPECT_FALSE(peer.HasPiece(1, 7));
    peer.SetBad(1, 7, true);
    EXPECT_TRUE(peer.HasPiece(0, 7));  // the pn mark leaves tn alone
    peer.SetBad(0, 7, true);
    EXPECT_FALSE(peer.HasPiece(0, 7));
    peer.SetBad(0, 7, false);
    EXPECT_TRUE(peer.HasPiece(0, 7));
    peer.SetHas(0, 7, false);
    EXPECT_FALSE(peer.HasPiece(0, 7));
}

TEST_F(PeerTest, ReceiveSpeedNeedsAnOpenWindow) {
    Peer peer;
    peer.AddReceivedBytes(1000);
    EXPECT_EQ(-1, peer.lastReceiveSpeed());
    peer.StartSpeedWindow();
    probe->Advance(2000000);
    peer.AddReceived(3, 500000);
    EXPECT_EQ(250000, peer.lastReceiveSpeed());
    EXPECT_EQ(3, peer.totalReceivePieces());
    EXPECT_EQ(501000, peer.totalReceiveBytes());
}

TEST_F(PeerTest, SentTotalsRememberTheLastSend) {
    Peer peer;
    peer.AddSent(1, 4000);
    probe->Advance(10);
    peer.AddSent(2, 6000);
    EXPECT_EQ(6000, peer.LastSendSize());
    EXPECT_EQ(3, peer.totalSendPieces());
    peer.AddSentBytes(500);  // stream uploads leave the last send's size alone
    EXPECT_EQ(10500, peer.totalSendBytes());
    EXPECT_EQ(6500, peer.LastSendSize());
}

TEST_F(PeerTest, MessagesCountRangesOncePerMessage) {
    Peer peer;
    protocol::base::Message message;
    message.ranges.resize(3);
    message.requests.resize(2);
    message.responses.resize(4);
    peer.CountReceivedMessage(message);
    peer.CountSentMessage(message);
    EXPECT_EQ(1, peer.totalReceiveRanges());
    EXPECT_EQ(2, peer.totalReceiveRequests());
    EXPECT_EQ(4, peer.totalReceiveResponses());
    EXPECT_EQ(1, peer.totalSendRanges());
    EXPECT_EQ(2, peer.totalSendRequests());
    EXPECT_EQ(4, peer.totalSendResponses());
}

TEST_F(PeerTest, OrderPutsFasterAndEarlierTimedOutFirst) {
    auto make = [](int64_t speed, int64_t timeout) {
        auto peer = std::make_shared<Peer>();
        peer->setLastReceiveSpeed(speed);
        peer->setLastTimeoutTime(timeout);
        return peer;
    };
    std::vector<std::shared_ptr<Peer>> peers = {make(100, 5), make(-1, 0), make(100, 3)};
    const Peer* timeout3 = peers[2].get();
    const Peer* timeout5 = peers[0].get();
    const Peer* slow = peers[1].get();
    std::sort(peers.begin(), peers.end(), [](const auto& a, const auto& b) { return Peer::Before(*a, *b); });
    EXPECT_EQ(timeout3, peers[0].get());
    EXPECT_EQ(timeout5, peers[1].get());
    EXPECT_EQ(slow, peers[2].get());
}

}  // namespace
}  // namespace logic::base
