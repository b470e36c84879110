#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/media/lib/AacAudioConfig.h"
#include "engine/core/media/lib/ByteReader.h"
#include "engine/core/media/lib/VideoCodecConfig.h"
#include "engine/logic/rtlstream/Channel.h"
#include "engine/logic/rtlstream/StreamSdp.h"
#include "engine/protocol/cdn/rtmp/Amf0Writer.h"
#include "tests/engine/logic/base/LogicTestSupport.h"

namespace {

using logic::base::SharedPayloadBuffer;
using logic::rtlstream::Channel;

const uint32_t kSubStreamIds[] = {0, 64};
// SPS 67 42 C0 1E AB and PPS 68 CE 3C 80 in a decoder configuration record.
const std::vector<uint8_t> kAvcSequenceHeader = {0x17, 0x00, 0x00, 0x00, 0x00, 0x01, 0x42, 0xC0, 0x1E,
                                                 0xFF, 0xE1, 0x00, 0x05, 0x67, 0x42, 0xC0, 0x1E, 0xAB,
                                                 0x01, 0x00, 0x04, 0x68, 0xCE, 0x3C, 0x80};
// AAC LC, 44100 Hz, 2 channels.
const std::vector<uint8_t> kAacSequenceHeader = {0xAF, 0x00, 0x12, 0x10};
const std::string kVideoSdp =
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1; profile-level-id=42C01E; sprop-parameter-sets=Z0LAHqs=,aM48gA==\r\n";
const std::string kAudioSdp =
    "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/44100/2\r\n"
    "a=fmtp:97 streamType=5; profile-level-id=15;mode=AAC-hbr;config=1210;sizeLength=13; indexLength=3; "
    "indexDeltaLength=3; \r\n";

SharedPayloadBuffer Frame(std::vector<uint8_t> bytes) { return std::make_shared<std::vector<uint8_t>>(bytes); }

// The AMF0 value the RTMP source hands over as the stream's metadata.
std::vector<uint8_t> Metadata(bool video, bool audio) {
    std::vector<uint8_t> bytes;
    protocol::cdn::rtmp::Amf0Writer writer(bytes);
    writer.BeginObject();
    if (video) {
        writer.WritePropertyName("videocodecid");
        writer.WriteNumber(7);
        writer.WritePropertyName("framerate");
        writer.WriteNumber(25);
    }
    if (audio) {
        writer.WritePropertyName("audiocodecid");
        writer.WriteNumber(10);
    }
    writer.EndObject();
    return bytes;
}

// Frames an output receives, as "index@timestamp" with the first byte.
class RecordingOutput : public logic::base::Media {
public:
    using Media::pushPayload;
    void pushPayload(const uint8_t* data, size_t, uint32_t index, uint32_t timestamp, int32_t) override {
        char line[32];
        snprintf(line, sizeof(line), "%u@%u:%02X", index, timestamp, data[0]);
        frames.push_back(line);
    }
    void stop() override { ++stops; }
    std::vector<std::string> frames;
    int stops = 0;
};

class TestableChannel : public Channel {
public:
    using Channel::Channel;
    using Channel::dispatchQueue;
};

class RtlStreamChannelTest : public logic::base::testing::LogicTest {
protected:
    std::shared_ptr<TestableChannel> MakeChannel() {
        const std::string url = "rtmp://127.0.0.1:1935/live/x";
        return std::make_shared<TestableChannel>(url, logic::base::testing::TestChannel::Parse(url), &manager,
                                                 io.context(), nullptr);
    }
    static void Announce(Channel& channel, bool video, bool audio) {
        channel.setChannels(2, kSubStreamIds);
        const std::vector<uint8_t> meta = Metadata(video, audio);
        channel.updateMeta(meta.data(), meta.size());
    }
    static void Start(Channel& channel, uint32_t subStreams = 0) {
        Announce(channel, true, true);
        if (subStreams > 0) channel.setSubStreamCnt(subStreams);
        channel.pushPayload(Frame(kAvcSequenceHeader), 0, 0, -1);
        channel.pushPayload(Frame(kAacSequenceHeader), 1, 0, -1);
    }

    logic::base::Manager manager{io.context(), environment};
};

TEST_F(RtlStreamChannelTest, AnswersWithTheSdpOnceTheAnnouncedTracksHaveTheirHeaders) {
    struct Case {
        const char* name;
        bool video, audio, avcHeader, aacHeader;
        bool replied;
        std::string body;  // without the control lines
    };
    const Case cases[] = {
        {"video and audio", true, true, true, true, true,
         kVideoSdp + "a=control:%_0\r\n" + kAudioSdp + "a=control:%_1\r\n"},
        {"audio header missing", true, true, true, false, false, ""},
        {"video header missing", true, true, false, true, false, ""},
        {"audio only", false, true, false, true, true, kAudioSdp + "a=control:%_1\r\n"},
        {"nothing announced", false, false, true, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto channel = MakeChannel();
        Announce(*channel, c.video, c.audio);
        if (c.avcHeader) channel->pushPayload(Frame(kAvcSequenceHeader), 0, 0, -1);
        if (c.aacHeader) channel->pushPayload(Frame(kAacSequenceHeader), 1, 0, -1);
        EXPECT_EQ(channel->IsInited(), c.replied);
        EXPECT_EQ(channel->GetReply().replied, c.replied);
        if (!c.replied) continue;
        std::string body = c.body;
        for (size_t at; (at = body.find('%')) != std::string::npos;) body.replace(at, 1, channel->id);
        EXPECT_EQ(channel->GetReply().metaResponseCode, 200);
        EXPECT_EQ(channel->GetReply().metaResponseType, "application/sdp");
        EXPECT_EQ(channel->GetReply().metaResponseBody, body);
    }
}

// The metadata says nothing of the channels (a player reads that as stereo);
// the AAC configuration's channel field decides.
TEST_F(RtlStreamChannelTest, TheSdpChannelCountComesFromTheAacConfiguration) {
    struct Case {
        std::vector<uint8_t> header;
        const char* rtpmap;
    };
    const Case cases[] = {
        {{0xAF, 0x00, 0x12, 0x08}, "mpeg4-generic/44100/1\r\n"},
        {{0xAF, 0x00, 0x12, 0x10}, "mpeg4-generic/44100/2\r\n"},
        {{0xAF, 0x00, 0x11, 0x90}, "mpeg4-generic/48000/2\r\n"},
        {{0xAF, 0x00, 0x12, 0x30}, "mpeg4-generic/44100/6\r\n"},
        // Channel field 0 (a program config element): the metadata's word.
        {{0xAF, 0x00, 0x12, 0x00}, "mpeg4-generic/44100/2\r\n"},
    };
    for (const Case& c : cases) {
        auto channel = MakeChannel();
        Announce(*channel, false, true);
        channel->pushPayload(Frame(c.header), 1, 0, -1);
        // Metadata that comes again later does not undo it.
        const std::vector<uint8_t> meta = Metadata(false, true);
        channel->updateMeta(meta.data(), meta.size());
        ASSERT_TRUE(channel->GetReply().replied) << c.rtpmap;
        EXPECT_NE(channel->GetReply().metaResponseBody.find(c.rtpmap), std::string::npos)
            << channel->GetReply().metaResponseBody;
    }
}

TEST_F(RtlStreamChannelTest, HeadersReachOutputsAtOnceAndFramesWaitForTheReorderingDelay) {
    auto channel = MakeChannel();
    RecordingOutput early;
    channel->AttachStreamOutput(static_cast<logic::base::Media*>(&early), false);
    channel->setSubStreamCnt(2);
    EXPECT_EQ(channel->SubStreamCount(), 0u) << "sub-streams need the track layout first";
    Start(*channel, 2);
    EXPECT_EQ(early.frames, (std::vector<std::string>{"0@0:17", "1@0:AF"}));
    EXPECT_EQ(channel->SubStreamCount(), 2u);
    EXPECT_LT(channel->UploadSubStream(), 2);

    // The undivided stream and sub-stream 0 both carry video.
    channel->pushPayload(Frame({0x27, 0x01}), 0, 100, -1);
    channel->pushPayload(Frame({0x17, 0x01}), 0, 100, 0);
    channel->pushPayload(Frame({0x27, 0x02}), 0, 200, 0);
    channel->pushPayload(Frame({0x27, 0x03}), 0, 300, -1);
    early.frames.clear();

    const uint64_t delay = Channel::kDispatchDelay;
    EXPECT_EQ(channel->dispatchQueue(0, 100 + delay - 1), 100 + delay);
    EXPECT_TRUE(early.frames.empty());
    // Due frames go out in time order, a sub-stream's first on a tie.
    EXPECT_EQ(channel->dispatchQueue(0, 250 + delay), 300 + delay);
    EXPECT_EQ(early.frames, (std::vector<std::string>{"0@100:17", "0@100:27", "0@200:27"}));
    EXPECT_EQ(channel->dispatchQueue(0, 300 + delay), 300 + delay + 40) << "empty: one frame interval at 25 fps";
    EXPECT_EQ(early.frames.back(), "0@300:27");
    EXPECT_EQ(channel->PlayTime(), 300u);
    EXPECT_EQ(channel->Stage(), 1u);

    RecordingOutput late;
    channel->AttachStreamOutput(static_cast<logic::base::Media*>(&late), false);
    channel->AttachStreamOutput(static_cast<logic::base::Media*>(&early), true);
    channel->pushPayload(Frame({0x27, 0x04}), 0, 400, -1);
    channel->dispatchQueue(0, 400 + delay);
    EXPECT_EQ(late.frames, (std::vector<std::string>{"1@400:AF", "0@400:17", "0@400:27"}))
        << "a late joiner gets both headers before its first frame";
    EXPECT_EQ(early.frames.back(), "0@300:27") << "a detached output gets nothing more";

    channel->Close();
    EXPECT_EQ(late.stops, 1) << "closing the channel ends its outputs";
    EXPECT_EQ(early.stops, 0);
}

// A peer on trial delivers its sub-stream while the CDN still sends it, and
// a second node may send the undivided stream in step with the first: the
// outputs get every frame once, each track's times rising.
TEST_F(RtlStreamChannelTest, OutputsGetEachFrameOnceAndNothingOlderThanWhatTheyHave) {
    auto channel = MakeChannel();
    RecordingOutput output;
    channel->AttachStreamOutput(static_cast<logic::base::Media*>(&output), false);
    Start(*channel, 2);
    const auto push = [&](uint8_t first, uint8_t second, uint32_t time, int32_t subStream) {
        channel->pushPayload(Frame({first, second}), 0, time, subStream);
    };
    const uint64_t delay = Channel::kDispatchDelay;
    const uint32_t base = 100000;
    push(0x17, 0x00, base, -1);  // a new sequence header and its key frame share a time
    push(0x17, 0x01, base, -1);
    push(0x17, 0x01, base, -1);  // the second node
    push(0x27, 0x02, base + 40, 0);
    push(0x27, 0x03, base + 80, 1);
    push(0x27, 0x02, base + 40, 0);  // the peer's copy
    output.frames.clear();
    channel->dispatchQueue(0, base + 80 + delay);
    const auto at = [](uint32_t time, const char* first) { return "0@" + std::to_string(time) + ":" + first; };
    EXPECT_EQ(output.frames,
              (std::vector<std::string>{at(base, "17"), at(base, "17"), at(base + 40, "27"), at(base + 80, "27")}));

    // Copies that come once their time has gone out, and a frame older than
    // what went out, are too late for their place.
    push(0x27, 0x03, base + 80, 0);
    push(0x27, 0x09, base + 60, 1);
    push(0x27, 0x04, base + 120, -1);
    channel->dispatchQueue(0, base + 120 + delay);
    EXPECT_EQ(output.frames.size(), 5u);
    EXPECT_EQ(output.frames.back(), at(base + 120, "27"));

    // A stream that starts over, far behind, goes on.
    push(0x17, 0x01, 40, -1);
    channel->dispatchQueue(0, base + 160 + delay);
    EXPECT_EQ(output.frames.back(), at(40, "17"));
}

TEST_F(RtlStreamChannelTest, DropsFramesItCannotPlace) {
    auto channel = MakeChannel();
    RecordingOutput output;
    channel->AttachStreamOutput(static_cast<logic::base::Media*>(&output), false);
    Start(*channel, 1);
    channel->pushPayload(Frame({0x27, 0x01}), 0, 500, -1);
    channel->pushPayload(Frame({0x27, 0x02}), 0, 400, -1);  // rewound on the undivided stream
    channel->pushPayload(Frame({0x27, 0x03}), 0, 600, 1);   // no such sub-stream
    channel->pushPayload(Frame({0x27, 0x04}), 0, 600, -2);
    channel->pushPayload(Frame({0x27, 0x05}), 2, 600, -1);  // no such track
    ASSERT_EQ(channel->Queues().size(), 2u);
    EXPECT_EQ(channel->Queues()[0].streamSamples.size(), 1u);
    EXPECT_TRUE(channel->Queues()[0].subStreamSamples.empty());
    EXPECT_TRUE(channel->Queues()[1].streamSamples.empty());
    EXPECT_EQ(channel->PlayTime(), 500u);
}

TEST(RtlStreamDispatchQueueTest, ExtendsTimestampsAcrossWraps) {
    struct Case {
        uint64_t last;
        uint32_t timestamp;
        uint64_t extended;
        uint64_t lastAfter;
        bool wrapped;
    };
    const uint64_t wrap = uint64_t{1} << 32;
    const Case cases[] = {
        {0, 5, 5, 5, false},
        {40, 20, 20, 40, false},  // late frame: the newest time stays
        {0xFFFFFF00u, 0x10, wrap | 0x10, wrap | 0x10, true},
        {wrap | 0x20, 0x10, wrap | 0x10, wrap | 0x20, false},
        {wrap | 0x20, 0x30, wrap | 0x30, wrap | 0x30, false},
        {wrap | 0x20, 0xFFFFFFF0u, 0xFFFFFFF0u, wrap | 0x20, false},  // late, from before the wrap
        {0x20, 0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFF0u, false},         // no wrap before: the newest time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.last << " then " << c.timestamp);
        Channel::DispatchQueue queue;
        queue.lastTimestamp = c.last;
        bool wrapped = false;
        EXPECT_EQ(queue.Extend(c.timestamp, wrapped), c.extended);
        EXPECT_EQ(queue.lastTimestamp, c.lastAfter);
        EXPECT_EQ(wrapped, c.wrapped);
    }
}

TEST(StreamSdpTest, AudioProfileLevelFollowsTypeChannelsAndRate) {
    struct Case {
        uint32_t objectType, sampling, channels;
        const char* profileLevel;  // null: no lines
    };
    const Case cases[] = {
        {2, 4, 2, "profile-level-id=15;"},  // 44100 Hz: k = 5
        {2, 7, 2, "profile-level-id=14;"},  // 22050 Hz: k = 2
        {2, 3, 6, "profile-level-id=16;"},  // 48000 Hz, 6 channels: k = 18
        {5, 4, 2, "profile-level-id=44;"},  // k = 4
        {1, 3, 2, "profile-level-id=1;"},   // k = 10
        {17, 4, 2, "profile-level-id=254;"}, {9, 4, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.objectType << " channels " << c.channels);
        core::media::lib::AacAudioConfig config;
        config.isAac = true;
        config.objectType = c.objectType;
        config.sampling = c.sampling;
        config.channels = c.channels;
        std::string text = "old";
        EXPECT_EQ(logic::rtlstream::writeAudioSdp(&config, text, 100), c.profileLevel != nullptr);
        if (c.profileLevel == nullptr) continue;
        EXPECT_NE(text.find(c.profileLevel), std::string::npos) << text;
        EXPECT_EQ(text.rfind("m=audio 0 RTP/AVP 100\r\n", 0), 0u) << text;
        EXPECT_NE(text.find("config=\"\";"), std::string::npos) << "no raw configuration bytes";
    }
    std::string text;
    EXPECT_FALSE(logic::rtlstream::writeAudioSdp(nullptr, text, -1));
    core::media::lib::VideoCodecConfig notAvc;
    EXPECT_FALSE(logic::rtlstream::writeVideoSdp(&notAvc, text, -1));
    core::media::lib::AVCVideoCodecConfig unparsed;
    ASSERT_TRUE(logic::rtlstream::writeVideoSdp(&unparsed, text, -1));
    EXPECT_EQ(text, "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1; ; \r\n");
}

}  // namespace
