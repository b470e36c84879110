#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/logic/base/Peer.h"
#include "engine/logic/rtlstream/Channel.h"
#include "engine/protocol/TransportFactory.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/base/StreamCommand.h"
#include "engine/protocol/base/StreamDataBatch.h"
#include "engine/protocol/base/StreamStatusReport.h"
#include "engine/protocol/cdn/rtmp/Amf0Writer.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/logic/base/LogicTestSupport.h"
#include "tests/engine/protocol/base/PoolTestAccess.h"

namespace {

using logic::base::Inside;
using logic::base::SharedPayloadBuffer;
using logic::base::testing::FakeTransport;
using logic::rtlstream::Channel;
using protocol::base::StreamStatusReport;

// A CDN node or a P2P peer that keeps the stream commands and frames it was
// given; refusing sessions answer every command with false, as the
// websocket peers do.
class StreamPeerSession : public protocol::base::Session {
public:
    StreamPeerSession(protocol::base::Manager* manager, std::string label, bool refuse)
        : protocol::base::Session(manager, label), refuse_(refuse) {
        name = std::move(label);
        ready = true;
    }
    bool SendStreamCommand(const protocol::base::StreamCommand& command) override {
        if (refuse_) return false;
        commands.push_back(command);
        return true;
    }
    bool SendData(const protocol::base::StreamDataBatch& batch) override {
        for (const auto& frame : batch.frames) uploaded.push_back(frame.timestamp);
        return true;
    }
    bool Close() override {
        ++closes;
        return Session::Close();
    }
    // "type/timestamp/substream/flag" of the commands since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        for (const auto& c : commands) {
            lines.push_back(std::to_string(c.type) + "/" + std::to_string(c.timestamp) + "/" +
                            std::to_string(static_cast<int32_t>(c.substream)) + "/" + std::to_string(c.flag));
        }
        commands.clear();
        return lines;
    }

    std::vector<protocol::base::StreamCommand> commands;
    std::vector<uint32_t> uploaded;
    int closes = 0;

private:
    bool refuse_;
};

// The times of the inter frames an output of the channel is handed.
class HandedOnFrames : public logic::base::Media {
public:
    using Media::pushPayload;
    void pushPayload(const uint8_t* data, size_t length, uint32_t, uint32_t timestamp, int32_t) override {
        if (length == 2 && data[0] == 0x27) times.push_back(timestamp);
    }
    std::vector<uint32_t> times;
};

SharedPayloadBuffer VideoFrame() { return std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0x27, 0x01}); }

class RtlStreamPeerScheduleTest : public logic::base::testing::LogicTest {
protected:
    class ScheduledChannel : public Channel {
    public:
        using Channel::Channel;
        using Channel::dispatchQueue;
        using Channel::Schedule;
    };

    void SetUp() override {
        LogicTest::SetUp();
        NewChannel();
    }
    // A channel whose pool is up and whose stream is ready.
    void NewChannel() {
        const std::string url = "rtmp://127.0.0.1:1935/live/x";
        channel = std::make_shared<ScheduledChannel>(url, logic::base::testing::TestChannel::Parse(url), &manager,
                                                     io.context(), nullptr);
        auto access = Inside(channel);
        access.peers.pool = std::make_shared<protocol::base::Pool>(
            environment, access.context, access.meta, io.context(), channel.get(), protocol::MakeTransport);
        Edit(*access.peers.pool).initialized = true;
        access.peers.opened = true;
        StartStream();
        other = 1 - channel->UploadSubStream();
    }

    // Two tracks, two sub-streams, both sequence headers: the stream is ready.
    void StartStream() {
        const uint32_t ids[] = {0, 64};
        channel->setChannels(2, ids);
        std::vector<uint8_t> meta;
        protocol::cdn::rtmp::Amf0Writer writer(meta);
        writer.BeginObject();
        writer.WritePropertyName("videocodecid");
        writer.WriteNumber(7);
        writer.WritePropertyName("audiocodecid");
        writer.WriteNumber(10);
        writer.EndObject();
        channel->updateMeta(meta.data(), meta.size());
        channel->setSubStreamCnt(2);
        const std::vector<uint8_t> avc = {0x17, 0x00, 0x00, 0x00, 0x00, 0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x05,
                                          0x67, 0x42, 0xC0, 0x1E, 0xAB, 0x01, 0x00, 0x04, 0x68, 0xCE, 0x3C, 0x80};
        channel->pushPayload(std::make_shared<std::vector<uint8_t>>(avc), 0, 0, -1);
        channel->pushPayload(std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0xAF, 0x00, 0x12, 0x10}), 1, 0,
                             -1);
        ASSERT_TRUE(channel->IsInited());
    }

    std::shared_ptr<StreamPeerSession> OpenCdn(const std::string& label) {
        auto session = std::make_shared<StreamPeerSession>(cdn.get(), label, false);
        channel->onProtocolSessionOpen(session.get());
        return session;
    }
    std::shared_ptr<StreamPeerSession> OpenPeer(const std::string& label, bool refuse = false) {
        auto session = std::make_shared<StreamPeerSession>(rtmfp.get(), label, refuse);
        channel->onProtocolSessionOpen(session.get());
        return session;
    }
    void Report(StreamPeerSession& session, uint32_t status, uint32_t subStream) {
        StreamStatusReport report;
        report.status = status;
        report.subStream = subStream;
        channel->onProtocolSessionStreamStatus(&session, report);
    }
    // A frame of the whole stream from the CDN, after this much clock time.
    void CdnFrameAfter(int64_t milliseconds, uint32_t timestamp) {
        probe->Advance(milliseconds * 1000);
        channel->pushPayload(VideoFrame(), 0, timestamp, -1);
    }
    std::shared_ptr<logic::base::Peer> PeerOf(const StreamPeerSession& session) {
        for (const auto& peer : Inside(channel).peers.otherPeers) {
            if (peer->session().get() == &session) return peer;
        }
        return nullptr;
    }
    std::string Sub(int32_t s) const { return std::to_string(s); }

    logic::base::Manager manager{io.context(), environment};
    std::shared_ptr<FakeTransport> cdn = std::make_shared<FakeTransport>(io.context(), 1);
    std::shared_ptr<FakeTransport> rtmfp = std::make_shared<FakeTransport>(io.context(), 2);
    std::shared_ptr<ScheduledChannel> channel;
    int32_t other = 0;  // the sub-stream this device does not upload
};

TEST_F(RtlStreamPeerScheduleTest, TrialDecidesWhetherAPeerProvidesItsSubStream) {
    struct Case {
        const char* name;
        bool refuses;  // a session that cannot carry stream commands
        bool keepsUp;  // the peer's trial frames follow the play time
        bool becomesProvider;
    };
    const Case cases[] = {
        {"keeps up", false, true, true},
        {"falls behind", false, false, false},
        {"refuses commands", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewChannel();
        auto node = OpenCdn("node");
        EXPECT_EQ(node->Take(), std::vector<std::string>{"1/0/-1/0"}) << "the first node sends the whole stream";
        CdnFrameAfter(0, 1000);
        auto peer = OpenPeer("peer", c.refuses);
        if (!c.refuses) {
            EXPECT_EQ(peer->Take(), std::vector<std::string>{"0/0/" + Sub(channel->UploadSubStream()) + "/0"})
                << "no slot is free before the upload cache fills";
        }
        supernodetest::EngineLogLines log;
        Report(*peer, StreamStatusReport::kAvailable, static_cast<uint32_t>(other));
        EXPECT_EQ(channel->DetectorCount(), 1u);
        EXPECT_TRUE(channel->SubStreams()[other].detecting);
        // The line names the peer's sub-stream where it says mark.
        EXPECT_TRUE(log.Logged("logic::rtlstream::Channel::PeerFilter",
                               "Start detect heading peer " + std::to_string(PeerOf(*peer)->serialNumber()) +
                                   " for substream, mark " + std::to_string(other)));
        logic::base::Media* trialMedia = nullptr;
        if (!c.refuses) {
            ASSERT_EQ(peer->commands.size(), 1u);
            trialMedia = peer->commands[0].media;
            EXPECT_NE(trialMedia, channel->Adapter()) << "trial frames go through the detector";
            EXPECT_EQ(peer->Take(), std::vector<std::string>{"1/1000/" + Sub(other) + "/1"});
        }

        probe->Advance(2000 * 1000);
        if (c.keepsUp) {
            trialMedia->pushPayload(VideoFrame(), 0, 2900, other);
        } else {
            CdnFrameAfter(0, 2900);
        }
        EXPECT_EQ(channel->DetectorCount(), 0u) << "the trial is judged once its window is old enough";
        EXPECT_FALSE(channel->SubStreams()[other].detecting);
        auto record = PeerOf(*peer);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->stream().passed, c.becomesProvider);
        EXPECT_EQ(channel->SubStreams()[other].provider == record, c.becomesProvider);
        if (c.becomesProvider) {
            EXPECT_EQ(peer->Take(),
                      (std::vector<std::string>{"1/2900/" + Sub(other) + "/0", "2/0/" + Sub(other) + "/1"}));
            EXPECT_EQ(peer->commands.size(), 0u);
            EXPECT_EQ(node->Take(), std::vector<std::string>{"3/0/" + Sub(other) + "/1"})
                << "the CDN stops the sub-stream a peer now provides";
            const int64_t before = Inside(channel).traffic.figures().downloadSizeByRtmfp;
            channel->pushPayload(VideoFrame(), 0, 3000, other);
            EXPECT_EQ(Inside(channel).traffic.figures().downloadSizeByRtmfp, before + 2)
                << "a provider's bytes count under its transport";
        } else if (!c.refuses) {
            EXPECT_EQ(peer->Take(), std::vector<std::string>{"4/0/" + Sub(other) + "/0"});
            EXPECT_EQ(record->stream().timeouts, 1u);
            EXPECT_TRUE(node->Take().empty());
        } else {
            EXPECT_EQ(record->stream().timeouts, 0u) << "a trial never sent has no peer to blame";
        }
    }
}

TEST_F(RtlStreamPeerScheduleTest, ProviderThatLagsOrLeavesHandsItsSubStreamBackToTheCdn) {
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes ? "session closes" : "provider lags");
        NewChannel();
        auto node = OpenCdn("node");
        CdnFrameAfter(0, 1000);
        auto peer = OpenPeer("peer");
        Report(*peer, StreamStatusReport::kAvailable, static_cast<uint32_t>(other));
        logic::base::Media* trialMedia = peer->commands.back().media;
        probe->Advance(2000 * 1000);
        trialMedia->pushPayload(VideoFrame(), 0, 2000, other);
        ASSERT_TRUE(channel->SubStreams()[other].provider);
        node->Take();
        peer->Take();

        if (closes) {
            channel->onProtocolSessionClose(peer.get());
            EXPECT_FALSE(PeerOf(*peer));
        } else {
            CdnFrameAfter(2000, 4000);  // two stages on, nothing from the provider
            EXPECT_EQ(PeerOf(*peer)->stream().timeouts, 1u);
        }
        EXPECT_EQ(peer->Take(), std::vector<std::string>{"4/0/" + Sub(other) + "/0"});
        EXPECT_FALSE(channel->SubStreams()[other].provider);
        EXPECT_EQ(node->Take(), std::vector<std::string>{"1/2000/" + Sub(other) + "/1"})
            << "the CDN takes the sub-stream back from where the peer left it";
    }
}

// While a peer is on trial the CDN still sends the sub-stream, and right
// after the switch both send for a moment: every frame reaches the outputs
// once, and the trial's copies of frames the CDN has sent are not queued.
TEST_F(RtlStreamPeerScheduleTest, EachSubStreamFrameReachesTheOutputsOnceWhileTheSubStreamChangesHands) {
    auto node = OpenCdn("node");
    HandedOnFrames output;
    channel->AttachStreamOutput(&output, false);
    CdnFrameAfter(0, 1000);
    auto peer = OpenPeer("peer");
    Report(*peer, StreamStatusReport::kAvailable, static_cast<uint32_t>(other));
    logic::base::Media* trialMedia = peer->commands.back().media;
    const auto frameAt = [](uint32_t time) {
        return std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0x27, static_cast<uint8_t>(time / 100)});
    };

    channel->pushPayload(frameAt(1100), 0, 1100, other);
    trialMedia->pushPayload(frameAt(1100), 0, 1100, other);
    EXPECT_EQ(channel->Queues()[0].subStreamSamples.count(1100), 1u) << "the trial's copy of a frame the CDN sent";
    trialMedia->pushPayload(frameAt(1200), 0, 1200, other);  // the peer is ahead of the CDN
    channel->pushPayload(frameAt(1200), 0, 1200, other);

    probe->Advance(2000 * 1000);
    trialMedia->pushPayload(frameAt(3000), 0, 3000, other);
    ASSERT_TRUE(channel->SubStreams()[other].provider) << "the peer passed";
    // What the CDN sent before it stopped the sub-stream, and the peer's copies.
    channel->pushPayload(frameAt(3000), 0, 3000, other);
    channel->pushPayload(frameAt(3100), 0, 3100, other);
    channel->pushPayload(frameAt(3100), 0, 3100, other);
    channel->dispatchQueue(0, 3100 + Channel::kDispatchDelay);
    EXPECT_EQ(output.times, (std::vector<uint32_t>{1000, 1100, 1200, 3000, 3100}));
    channel->AttachStreamOutput(&output, true);
}

TEST_F(RtlStreamPeerScheduleTest, UploadsItsSubStreamToABoundedNumberOfPeers) {
    OpenCdn("node");
    const int32_t upload = channel->UploadSubStream();
    // Upload sub-stream frames over more than three reordering delays fill
    // the cache; the next round then offers free slots.
    for (uint32_t t = 1000; t <= 8000; t += 1000) {
        probe->Advance(1000 * 1000);
        channel->pushPayload(VideoFrame(), 0, t, upload);
        channel->pushPayload(VideoFrame(), 1, t, upload);
    }
    channel->Schedule(false);
    EXPECT_EQ(channel->ReadyMask(), 3);

    std::vector<std::shared_ptr<StreamPeerSession>> peers;
    for (const char* name : {"a", "b", "c", "d"}) {
        peers.push_back(OpenPeer(name));
        EXPECT_EQ(peers.back()->Take(), std::vector<std::string>{"0/0/" + Sub(upload) + "/1"}) << name;
        Report(*peers.back(), StreamStatusReport::kPending, static_cast<uint32_t>(other));
    }
    Report(*peers[0], StreamStatusReport::kRequesting, 0);
    Report(*peers[1], StreamStatusReport::kRequesting, 0);
    EXPECT_EQ(channel->UploadPeers().size(), 2u) << "the limit is the sub-stream count";
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(peers[i]->Take(), std::vector<std::string>{"0/0/" + Sub(upload) + "/0"})
            << "peers told of a free slot learn that none is left";
    }
    Report(*peers[2], StreamStatusReport::kRequesting, 0);
    EXPECT_EQ(peers[2]->Take(), std::vector<std::string>{"0/0/" + Sub(upload) + "/0"});
    EXPECT_EQ(channel->UploadPeers().size(), 2u);

    channel->pushPayload(VideoFrame(), 0, 9000, upload);
    channel->pushPayload(VideoFrame(), 0, 9100, other);
    EXPECT_EQ(peers[0]->uploaded, std::vector<uint32_t>{9000}) << "only the upload sub-stream is forwarded";
    EXPECT_EQ(peers[1]->uploaded, std::vector<uint32_t>{9000});
    EXPECT_TRUE(peers[2]->uploaded.empty());

    Report(*peers[0], StreamStatusReport::kGivenUp, 0);
    channel->onProtocolSessionClose(peers[1].get());
    channel->pushPayload(VideoFrame(), 0, 9200, upload);
    EXPECT_EQ(peers[0]->uploaded.size(), 1u);
    EXPECT_EQ(peers[1]->uploaded.size(), 1u) << "a closed session takes no more uploads";
    EXPECT_TRUE(channel->UploadPeers().empty());
}

TEST_F(RtlStreamPeerScheduleTest, PeersNamingSubStreamsWeDoNotTrialAreLeftAlone) {
    OpenCdn("node");
    CdnFrameAfter(0, 1000);
    auto outOfRange = OpenPeer("out-of-range");
    auto sameAsOurs = OpenPeer("same-as-ours");
    outOfRange->Take();
    sameAsOurs->Take();
    Report(*outOfRange, StreamStatusReport::kAvailable, 7);
    Report(*sameAsOurs, StreamStatusReport::kAvailable, static_cast<uint32_t>(channel->UploadSubStream()));
    EXPECT_EQ(channel->DetectorCount(), 0u);
    EXPECT_TRUE(outOfRange->Take().empty());
    EXPECT_TRUE(sameAsOurs->Take().empty());

    io.poll();  // the peers-only round the rejection asked for
    EXPECT_EQ(outOfRange->closes, 1) << "a peer naming a sub-stream out of range is dropped";
    EXPECT_FALSE(PeerOf(*outOfRange));
    ASSERT_TRUE(PeerOf(*sameAsOurs));
    EXPECT_EQ(sameAsOurs->closes, 0);
    channel->Schedule(false);
    EXPECT_EQ(channel->DetectorCount(), 0u) << "rounds never trial a peer with our upload sub-stream";

    // Frames naming a sub-stream out of range are dropped, whoever sends them.
    const size_t kept = channel->Queues()[0].subStreamSamples.size();
    channel->pushPayload(VideoFrame(), 0, 1100, 5);
    EXPECT_EQ(channel->Queues()[0].subStreamSamples.size(), kept);
}

TEST_F(RtlStreamPeerScheduleTest, LaggingSubStreamRotatesTheCdnNodes) {
    auto first = OpenCdn("first");
    auto second = OpenCdn("second");
    first->Take();
    EXPECT_TRUE(second->Take().empty()) << "only the first node is asked";
    // The CDN delivers both sub-streams, then only one of them.
    probe->Advance(1000 * 1000);
    channel->pushPayload(VideoFrame(), 0, 1000, 0);
    channel->pushPayload(VideoFrame(), 0, 1000, 1);
    probe->Advance(2000 * 1000);
    channel->pushPayload(VideoFrame(), 0, 3000, 0);
    EXPECT_EQ(first->Take(), std::vector<std::string>{"3/0/-1/0"}) << "the lagging node is paused";
    EXPECT_EQ(second->Take(), std::vector<std::string>{"1/0/-1/0"});
    const auto& stable = Inside(channel).peers.stablePeers;
    ASSERT_EQ(stable.size(), 2u);
    EXPECT_EQ(stable.front()->session().get(), second.get());
    EXPECT_EQ(stable.back()->stream().timeouts, 1u);
}

TEST_F(RtlStreamPeerScheduleTest, EmptyPeerListsAreHarmless) {
    // No CDN node and no peer: frames, reports and rounds find nobody.
    channel->pushPayload(VideoFrame(), 0, 1000, -1);
    channel->pushPayload(VideoFrame(), 0, 1000, 0);
    auto stranger = std::make_shared<StreamPeerSession>(rtmfp.get(), "stranger", false);
    Report(*stranger, StreamStatusReport::kAvailable, 0);
    probe->Advance(10000 * 1000);
    channel->Schedule(false);
    channel->pushPayload(VideoFrame(), 0, 9000, 0);
    EXPECT_EQ(channel->PlayTime(), 9000u);
    EXPECT_TRUE(stranger->commands.empty());
    EXPECT_TRUE(Inside(channel).open.download) << "without a CDN node the round asks the scheduler again";
}

}  // namespace
