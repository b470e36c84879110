#include <memory>
#include <string>

#include "engine/core/common/Base64.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/logic/base/Peer.h"
#include "engine/protocol/base/Message.h"
#include "engine/protocol/base/Pool.h"
#include "engine/tools/collector/ReportClient.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/logic/base/ChannelFlowSupport.h"
#include "tests/engine/protocol/base/PoolTestAccess.h"

namespace logic::base::testing {
namespace {

using protocol::base::Message;

class CountingTransport : public FakeTransport {
public:
    using FakeTransport::FakeTransport;
    bool Open() override {
        ++opens;
        return true;
    }
    int opens = 0;
};

class ProtocolEventsTest : public ChannelFlowTest {
protected:
    void SetUp() override {
        ChannelFlowTest::SetUp();
        channel = OpenChannel();
        Edit(*Inside(channel).peers.pool).initialized = true;
        channel->bucket = std::make_shared<core::storage::MemoryBucket>();
        channel->bucket->Open();
        core::supernode::MetaSegment segment;
        segment.id = 1;
        segment.duration = 10000;
        core::supernode::MetaPiece piece;
        piece.id = 3;
        piece.size = 2;
        piece.wild = true;
        segment.pieces.push_back(piece);
        Inside(channel).meta.segments.push_back(segment);
        Inside(channel).meta.UpdateIndexes();
    }
    std::shared_ptr<FakeSession> NewSession(const std::shared_ptr<CountingTransport>& transport) {
        return std::make_shared<FakeSession>(transport.get());
    }
    int Stages(int32_t type) {
        int count = 0;
        for (const auto& stage : Inside(channel).reportClient->recentStages()) count += stage.type == type ? 1 : 0;
        return count;
    }

    std::shared_ptr<FlowChannel> channel;
    std::shared_ptr<CountingTransport> cdn = std::make_shared<CountingTransport>(io, 1);
    std::shared_ptr<CountingTransport> rtmfp = std::make_shared<CountingTransport>(io, 2);
    std::shared_ptr<CountingTransport> websocket = std::make_shared<CountingTransport>(io, 3);
};

TEST_F(ProtocolEventsTest, PeersFollowTheirSessions) {
    Inside(channel).peers.rangesMessage.ranges.push_back(Message::Range{0, 1, 0});
    auto stable = NewSession(cdn);
    auto other = NewSession(websocket);
    channel->onProtocolSessionOpen(stable.get());
    channel->onProtocolSessionOpen(other.get());
    channel->onProtocolSessionOpen(other.get());  // a reopen keeps the one peer
    ASSERT_EQ(1u, Inside(channel).peers.stablePeers.size());
    ASSERT_EQ(1u, Inside(channel).peers.otherPeers.size());
    EXPECT_EQ(other, Inside(channel).peers.otherPeers.front()->session());
    EXPECT_EQ(2u, other->sent.size());  // our ranges, on each open
    const double sessionsCounted = Inside(channel).traffic.figures().totalWebSocketSessions;
    EXPECT_GE(sessionsCounted, 1.0);
    io.poll();
    // One pass for the CDN session; the reopen's joins the one still queued.
    EXPECT_EQ(2, channel->scheduleRuns);

    Inside(channel).meta.segments[0].pieces[0].receivePeer = Inside(channel).peers.otherPeers.front()->serialNumber();
    Inside(channel).meta.segments[0].pieces[0].receiveByStable = true;
    channel->onProtocolSessionClose(other.get());
    EXPECT_TRUE(Inside(channel).peers.otherPeers.empty());
    EXPECT_FALSE(Inside(channel).meta.segments[0].pieces[0].receiveByStable);
    // The close counts no open session.
    EXPECT_EQ(sessionsCounted, Inside(channel).traffic.figures().totalWebSocketSessions);

    channel->onProtocolManagerClose(cdn.get());
    EXPECT_TRUE(Inside(channel).peers.stablePeers.empty());
}

TEST_F(ProtocolEventsTest, NothingHappensBeforeThePoolIsUp) {
    Edit(*Inside(channel).peers.pool).initialized = false;
    auto session = NewSession(cdn);
    channel->onProtocolSessionOpen(session.get());
    channel->onProtocolManagerOpen(rtmfp.get(), 0);
    EXPECT_TRUE(Inside(channel).peers.stablePeers.empty());
    EXPECT_EQ(1u, Inside(channel).reportClient->recentStages().size());  // only the open's own
}

TEST_F(ProtocolEventsTest, MessagesReachThePieceFlow) {
    auto stranger = NewSession(websocket);
    Message response;
    response.responses.emplace_back().pieceId = 3;
    response.responses[0].data = "ok";
    channel->onProtocolSessionMessage(stranger.get(), response);  // no peer: ignored
    EXPECT_EQ(0, Inside(channel).meta.segments[0].pieces[0].completedTime);

    auto stable = NewSession(cdn);
    channel->onProtocolSessionOpen(stable.get());
    channel->onProtocolSessionMessage(stable.get(), response);
    EXPECT_GT(Inside(channel).meta.segments[0].pieces[0].completedTime, 0);
    ASSERT_EQ(1u, channel->CurrentRanges().ranges.size());
    EXPECT_EQ(3, channel->CurrentRanges().ranges[0].start);

    // While the urgent window is incomplete peers are not served, but told
    // so at once: an answer without data for each request.
    auto other = NewSession(websocket);
    channel->onProtocolSessionOpen(other.get());
    other->sent.clear();
    Message request;
    request.requests.emplace_back().pieceId = 3;
    Inside(channel).player.urgentIncompleteCount = 1;
    channel->onProtocolSessionMessage(other.get(), request);
    ASSERT_EQ(1u, other->sent.size());
    ASSERT_EQ(1u, other->sent[0].responses.size());
    EXPECT_EQ(3, other->sent[0].responses[0].pieceId);
    EXPECT_TRUE(other->sent[0].responses[0].data.empty());
    Inside(channel).player.urgentIncompleteCount = 0;
    channel->onProtocolSessionMessage(other.get(), request);
    ASSERT_EQ(2u, other->sent.size());
    EXPECT_EQ("ok", other->sent[1].responses.at(0).data);
}

TEST_F(ProtocolEventsTest, ManagerOpensSetPeerIdsAndReportEachStageOnce) {
    Edit(Inside(channel).context).connections.p2pPeerId = "old";
    rtmfp->idText = "";
    channel->onProtocolManagerOpen(rtmfp.get(), 0);
    EXPECT_EQ("old", Inside(channel).context.GetConnections().p2pPeerId);
    EXPECT_EQ(0, Stages(Channel::kStageRtmfpServer));  // never connected to its server

    rtmfp->idText = "peer-7";
    Edit(Inside(channel).context).connections.rtmfpServerHost = "127.0.0.1:1935";
    Edit(Inside(channel).context).connections.rtmfpServerConnectedTime = 5;
    channel->onProtocolManagerOpen(rtmfp.get(), 0);
    channel->onProtocolManagerOpen(rtmfp.get(), 0);
    EXPECT_EQ("peer-7", Inside(channel).context.GetConnections().p2pPeerId);
    EXPECT_EQ("peer-7", Inside(channel).context.GetConnections().p2pRtmfpPeerId);
    EXPECT_EQ(1, Stages(Channel::kStageRtmfpServer));

    Edit(Inside(channel).context).connections.trackerServerHost = "127.0.0.3:80";
    Edit(Inside(channel).context).connections.selectorServerHost = "127.0.0.4:80";
    Edit(Inside(channel).context).connections.selectorConnectedTime = 9;
    channel->onProtocolSelectorOpen(0);
    EXPECT_EQ(1, Stages(Channel::kStageSelector));
    EXPECT_EQ("127.0.0.3", Inside(channel).traffic.figures().trackerServerIp);
    EXPECT_EQ(80, Inside(channel).traffic.figures().trackerServerPort);
    EXPECT_EQ("127.0.0.1", Inside(channel).traffic.figures().rtmfpServerIp);
    EXPECT_EQ(1935, Inside(channel).traffic.figures().rtmfpServerPort);
    const int64_t serial = Inside(channel).context.ReportSerial();
    channel->onProtocolSelectorOpen(0);
    EXPECT_EQ(serial, Inside(channel).context.ReportSerial());
}

TEST_F(ProtocolEventsTest, GatherAndPortMappingStagesFollowTheSetting) {
    for (bool playFrame : {false, true}) {
        auto fresh = OpenChannel(Channel::kKindVod, "http://cdn.test/" + std::to_string(playFrame));
        Edit(*Inside(fresh).peers.pool).initialized = true;
        Edit(environment).settings.playFrameStageReport = playFrame;
        Edit(Inside(fresh).context).connections.gatherServerConnectedTime = 3;
        auto session = NewSession(rtmfp);
        fresh->onProtocolSessionOpen(session.get());
        fresh->onProtocolManagerUpnpMap(rtmfp.get(), 1);
        fresh->onProtocolManagerUpnpMap(rtmfp.get(), 1);  // every mapping is reported
        int gather = 0;
        int upnp = 0;
        for (const auto& stage : Inside(fresh).reportClient->recentStages()) {
            gather += stage.type == Channel::kStageGather ? 1 : 0;
            if (stage.type == Channel::kStageUpnp) {
                ++upnp;
                EXPECT_EQ(-1, stage.error);
            }
        }
        EXPECT_EQ(playFrame ? 0 : 1, gather);
        EXPECT_EQ(playFrame ? 2 : 0, upnp);
    }
}

TEST_F(ProtocolEventsTest, FailedManagersAreReopenedLater) {
    channel->OnScheduleTimeout(0, websocket.get());
    EXPECT_EQ(1, websocket->opens);
    channel->Close();
    channel->OnScheduleTimeout(0, websocket.get());  // closed channel
    EXPECT_EQ(1, websocket->opens);
}

class StateJsonTest : public ProtocolEventsTest {};

TEST_F(StateJsonTest, SimpleStateHoldsOnlyTheFlatFigures) {
    json::Value request(json::objectValue);
    request["simple"] = true;
    request["gslb"] = true;
    Edit(Inside(channel).context).geo.gslbReply["geo"] = "CN.1.2.3";
    json::Value out(json::objectValue);
    channel->StateToJson(request, out);
    EXPECT_EQ(channel->id, out.find("id").asString());
    EXPECT_EQ("vod", out.find("type").asString());
    EXPECT_EQ(-1, out.find("gslbServerErrorCode").asInt());
    EXPECT_EQ(-1, out.find("gslbConsumedTime").asInt64());
    EXPECT_EQ("CN.1.2.3", out.find("gslbData").find("geo").asString());
    EXPECT_FALSE(out.isMember("context"));
    EXPECT_FALSE(out.isMember("stablePeers"));
    const std::string playUrl = out.find("channelPlayUrl").asString();
    const std::string prefix = "/play?debug=0&mcdn=1&enc=base64&ext=m3u8&url=";
    ASSERT_EQ(0u, playUrl.rfind(prefix, 0));
    EXPECT_EQ(kPlayUrl, core::common::Base64Decode(core::common::UrlDecode(playUrl.substr(prefix.size()))));
}

TEST_F(StateJsonTest, ConsumedTimesAreMeasuredFromTheRightStart) {
    Inside(channel).open.metaLoadTime = Inside(channel).open.openTime + 700;
    json::Value out(json::objectValue);
    channel->StateToJson(json::Value(json::objectValue), out);
    EXPECT_EQ(700, out.find("metaConsumedTime").asInt64());  // no scheduler answer: from the open
    Inside(channel).open.gslbLoadTime = Inside(channel).open.openTime + 200;
    channel->StateToJson(json::Value(json::objectValue), out);
    EXPECT_EQ(200, out.find("gslbConsumedTime").asInt64());
    EXPECT_EQ(500, out.find("metaConsumedTime").asInt64());
    EXPECT_EQ(-1, out.find("firstSegmentConsumedTime").asInt64());
    EXPECT_TRUE(out.isMember("context"));
    EXPECT_TRUE(out.isMember("statData"));
    EXPECT_TRUE(out.isMember("metaData"));
    EXPECT_EQ(json::arrayValue, out.find("stablePeers").type());
}

TEST_F(StateJsonTest, CompatibilityObjects) {
    auto stable = NewSession(cdn);
    stable->remoteId = "http://127.0.0.1:8080/x";
    channel->onProtocolSessionOpen(stable.get());
    auto other = NewSession(websocket);
    other->addressText = "127.0.0.2:1443";
    channel->onProtocolSessionOpen(other.get());
    Inside(channel).stats.totalReceiveBytes = 100;
    Inside(channel).stats.protocolReceiveBytes[1] = 60;

    json::Value play(json::objectValue);
    channel->PlayStateToJson(json::Value(), play);
    EXPECT_EQ(40, play.find("total_p2p_size").asInt64());
    EXPECT_EQ(60, play.find("total_cdn_size").asInt64());
    EXPECT_EQ("stopped", play.find("connection_state").asString());
    json::Value live(json::objectValue);
    OpenChannel(Channel::kKindLive, "http://cdn.test/live")->PlayStateToJson(json::Value(), live);
    EXPECT_EQ(888888888, live.find("total_size").asInt64());

    json::Value current(json::objectValue);
    channel->CurrentStateToJson(current);
    EXPECT_EQ(channel->id, current.find("name").asString());
    EXPECT_EQ(" 0: 0: 0.0", current.find("elapsed_active_time").asString());
    EXPECT_EQ("(-1,0,0)", current.find("stats").find("current_position").asString());
    const json::Value& connections = current.find("pp").find("connections");
    ASSERT_EQ(2u, connections.size());
    EXPECT_EQ("cdn", connections[0].find("type").asString());
    EXPECT_EQ("127.0.0.1", connections[0].find("address").asString());
    EXPECT_EQ("websocket", connections[1].find("type").asString());
    EXPECT_EQ("0.9.86", connections[1].find("peer_version").asString());

    json::Value traffic(json::objectValue);
    channel->TrafficToJson(json::Value(json::objectValue), traffic);
    EXPECT_FALSE(traffic.isMember("reportTraffic"));
    json::Value request(json::objectValue);
    request["fromTraffic"] = 1;
    channel->TrafficToJson(request, traffic);
    EXPECT_TRUE(traffic.isMember("reportTraffic"));
}

}  // namespace
}  // namespace logic::base::testing
