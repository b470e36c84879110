#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/protocol/cdn/RTMPSource.h"
#include "engine/protocol/cdn/rtmp/Amf0Writer.h"
#include "engine/protocol/cdn/rtmp/ChunkEncoder.h"
#include "engine/protocol/cdn/rtmp/RtmpMessage.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/protocol/cdn/rtmp/FakeRtmpNode.h"
#include "tests/engine/protocol/cdn/rtmp/RecordingMedia.h"
#include "tests/support/EngineLoop.h"

namespace protocoltest {
namespace {

using protocol::cdn::RTMPSource;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kVideo = 9;
constexpr uint8_t kAudio = 8;

class RTMPSourceTest : public ::testing::Test {
protected:
    // Plays from a node running script; false when play was not reached.
    bool Play(FakeRtmpNode::Script script, double createdStreamId = 1) {
        node = std::make_unique<FakeRtmpNode>(std::move(script), createdStreamId);
        source = std::make_shared<RTMPSource>(loop.context());
        return source->Init(&media, node->Url()) && loop.runUntil([&] { return node->Playing(); });
    }

    bool WaitForFrames(size_t count) {
        return loop.runUntil([&] { return media.frames.size() >= count; });
    }

    bool WaitForClosed() {
        return loop.runUntil([&] { return !source->IsConnected(); });
    }

    // The user control events the client sent, each as its whole body.
    std::vector<Bytes> UserControlSent() const {
        std::vector<Bytes> events;
        for (const auto& message : node->Received()) {
            if (message.typeId == 4) events.push_back(message.payload);
        }
        return events;
    }

    supernodetest::QuietEngineLog log;
    testsupport::EngineLoop loop;
    RecordingMedia media;
    std::unique_ptr<FakeRtmpNode> node;
    std::shared_ptr<RTMPSource> source;
};

TEST_F(RTMPSourceTest, ClosesOnAChunkSizeItCannotUse) {
    for (uint32_t size : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        ASSERT_TRUE(Play([size](FakeRtmpNode& node) {
            node.Send(2, 1, 0, 0, BigEndian({{size, 4}}));
            node.Send(6, kVideo, 1, 40, Bytes(300, 0x17));
        })) << size;
        EXPECT_TRUE(WaitForClosed()) << size;
        EXPECT_TRUE(media.frames.empty()) << size;
        EXPECT_EQ(source->ChunkSize(), 128u) << size;
    }
}

TEST_F(RTMPSourceTest, ALargerChunkSizeSplitsBothWays) {
    ASSERT_TRUE(Play([](FakeRtmpNode& node) {
        node.SetChunkSize(4096);
        node.Send(6, kVideo, 1, 40, Bytes(3000, 0x17));
        node.Send(4, kAudio, 1, 41, Bytes(300, 0xAF));
    }));
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_EQ(source->ChunkSize(), 4096u);
    EXPECT_EQ(media.frames[0].bytes, Bytes(3000, 0x17));
    EXPECT_EQ(media.frames[0].index, 0u);
    EXPECT_EQ(media.frames[1].bytes.size(), 300u);
    EXPECT_EQ(media.frames[1].index, 1u);
    EXPECT_TRUE(source->IsConnected());
}

TEST_F(RTMPSourceTest, UserControlEventsAreLengthChecked) {
    ASSERT_TRUE(Play([](FakeRtmpNode& node) {
        // Too short for the data they announce: each is dropped.
        node.SendUserControl({0x00});
        node.SendUserControl({0x00, 0x06, 0x00, 0x00});
        node.SendUserControl({0x00, 0x46, 0x00, 0x04, 0x00});
        node.SendUserControl({0x00, 0x48});
        node.SendUserControl({0x00, 0x00, 0x00});
        // Well formed: answered, and the delta applies.
        node.SendUserControl({0x00, 0x06, 0x00, 0x00, 0x12, 0x34});
        node.SendUserControl({0x00, 0x48, 0x00, 0x00, 0x03, 0xE8});
        node.Send(6, kVideo, 1, 1500, {0x17, 0x01});
        node.Send(6, kVideo, 1, 400, {0x27, 0x01});
    }));
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_EQ(media.frames[0].timestamp, 500u);
    EXPECT_EQ(media.frames[1].timestamp, static_cast<uint32_t>(400 - 1000));
    ASSERT_TRUE(loop.runUntil([&] { return !UserControlSent().empty(); }));
    EXPECT_EQ(UserControlSent(), (std::vector<Bytes>{{0x00, 0x07, 0x00, 0x00, 0x12, 0x34}}));
    EXPECT_TRUE(media.subStreamCounts.empty());
    EXPECT_TRUE(source->IsConnected());
}

// A reply to no pending transaction answers nothing: it is dropped, logged
// with its id as a whole number (clamped when no integer holds it), and the
// stream goes on.
TEST_F(RTMPSourceTest, AReplyToNoPendingTransactionIsLoggedAndDropped) {
    const struct {
        double id;
        const char* logged;
    } cases[] = {
        {5, "Get unready callback: 5"},
        {7.9, "Get unready callback: 7"},
        {2.56737e151, "Get unready callback: 9223372036854775807"},
        {-1e300, "Get unready callback: -9223372036854775808"},
        {std::numeric_limits<double>::quiet_NaN(), "Get unready callback: 0"},
    };
    for (const auto& reply : cases) {
        supernodetest::EngineLogLines lines;
        ASSERT_TRUE(Play([&reply](FakeRtmpNode& node) {
            Bytes body;
            protocol::cdn::rtmp::Amf0Writer writer(body);
            writer.WriteString("_result");
            writer.WriteNumber(reply.id);
            writer.WriteNull();
            node.Send(3, 20, 0, 0, body);
            node.Send(6, kVideo, 1, 40, {0x17, 0x01});
        })) << reply.logged;
        ASSERT_TRUE(WaitForFrames(1)) << reply.logged;
        EXPECT_TRUE(source->IsConnected()) << reply.logged;
        const std::string line = lines.Find("Get unready callback");
        EXPECT_EQ(line.substr(line.find(")::") + 3), reply.logged) << line;
        EXPECT_EQ(line.rfind("protocol::cdn::RTMPSource(", 0), 0u) << line;
        media.frames.clear();
    }
}

// The node chooses the stream id; one no 32-bit id holds is clamped, not
// converted into some other id.
TEST_F(RTMPSourceTest, AStreamIdBeyondThirtyTwoBitsIsClamped) {
    supernodetest::EngineLogLines lines;
    ASSERT_TRUE(Play(nullptr, 1e300));
    EXPECT_TRUE(lines.Contains("::RTMP create stream: 4294967295")) << lines.Find("RTMP create stream");
}

TEST_F(RTMPSourceTest, SubStreamRangeSetsTheMaskAndIndexes) {
    media.subStreams = true;
    ASSERT_TRUE(Play([](FakeRtmpNode& node) {
        node.SendUserControl(BigEndian({{70, 2}, {10, 2}, {4, 2}}));
        node.SendUserControl(BigEndian({{70, 2}, {4, 2}, {40, 2}}));  // too wide: kept as it was
        node.Send(6, kVideo, 1, 0, {0x17, 0x01});
        node.Send(12, kVideo, 1, 0, {0x27, 0x01});
    }));
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_EQ(media.frames[0].subStream, 2);
    EXPECT_EQ(media.frames[1].subStream, -1);
    EXPECT_EQ(media.subStreamCounts, (std::vector<uint32_t>{7, 7}));

    source->UpdateSubstreamMask(1, true);
    const Bytes mask7F = BigEndian({{71, 2}, {0x7F, 4}});
    const Bytes mask7D = BigEndian({{71, 2}, {0x7D, 4}});
    ASSERT_TRUE(loop.runUntil([&] { return UserControlSent().size() >= 3; }));
    EXPECT_EQ(UserControlSent(), (std::vector<Bytes>{mask7F, mask7F, mask7D}));
}

TEST_F(RTMPSourceTest, AReadFailureClosesTheSocket) {
    ASSERT_TRUE(Play([](FakeRtmpNode& node) {
        node.Send(6, kVideo, 1, 0, {0x17, 0x01});
        node.CloseConnection();
    }));
    EXPECT_TRUE(WaitForClosed());
    EXPECT_EQ(media.frames.size(), 1u);
}

TEST_F(RTMPSourceTest, RefusalsAndBadHandshakesClose) {
    struct Case {
        const char* what;
        uint8_t version;
        bool refuse;
    } cases[] = {{"server version 6", 6, false}, {"connect refused", 3, true}};
    for (const Case& c : cases) {
        node = std::make_unique<FakeRtmpNode>(nullptr);
        node->serverVersion = c.version;
        node->refuseConnect = c.refuse;
        source = std::make_shared<RTMPSource>(loop.context());
        ASSERT_TRUE(source->Init(&media, node->Url())) << c.what;
        EXPECT_TRUE(WaitForClosed()) << c.what;
        EXPECT_FALSE(node->Playing()) << c.what;
    }
}

TEST_F(RTMPSourceTest, TheReadBufferStaysBounded) {
    constexpr size_t kFrames = 300;
    constexpr size_t kFrameSize = 20000;
    constexpr size_t kSmallFrames = 20000;
    size_t largest = 0;
    media.onFrame = [&] { largest = std::max(largest, source->ReadBufferSize()); };
    media.takesBuffers = true;
    ASSERT_TRUE(Play([](FakeRtmpNode& node) {
        for (size_t i = 0; i < kFrames; ++i) {
            node.Send(6, kVideo, 1, static_cast<uint32_t>(i * 40), Bytes(kFrameSize, static_cast<uint8_t>(i)));
            node.Send(4, kAudio, 1, static_cast<uint32_t>(i * 40), Bytes(37, 0xAF));
        }
        // Small messages back to back: reads end inside their headers.
        for (size_t i = 0; i < kSmallFrames; ++i) node.Send(4, kAudio, 1, 0, Bytes(i % 200 + 1, 0xAF));
    }));
    ASSERT_TRUE(WaitForFrames(2 * kFrames + kSmallFrames));
    for (size_t i = 0; i < kFrames; ++i) {
        ASSERT_EQ(media.frames[2 * i].bytes, Bytes(kFrameSize, static_cast<uint8_t>(i))) << i;
        ASSERT_EQ(media.frames[2 * i].timestamp, i * 40) << i;
    }
    // One frame with its chunk headers and one read of slack.
    EXPECT_LE(largest, kFrameSize + kFrameSize / 128 + 18 + RTMPSource::kReadSize * 2);
}

// A node that leaves long messages one byte short on chunk stream after
// chunk stream (each its first chunk, the chunk size one below the length)
// is cut off once the partial messages would pass the connection's budget,
// and one announcing a message past the size limit at once. Nothing of
// either stays held once the connection has ended; a message of the
// largest size still arrives whole.
TEST_F(RTMPSourceTest, UnfinishedMessagesAreBoundedPerConnection) {
    struct Case {
        const char* what;
        uint32_t length;
        int streams;
        size_t frames;
    };
    const uint32_t largest = RTMPSource::kMaxMessageSize;
    const Case cases[] = {
        {"16 MiB messages", 0xFFFFFF, 6, 0},
        {"7 MiB messages", 7 * 1024 * 1024, 6, 0},
        {"one whole message of the largest size", largest, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        media.frames.clear();
        ASSERT_TRUE(Play([c](FakeRtmpNode& node) {
            if (c.streams == 0) {
                node.SetChunkSize(65536);
                node.Send(6, kVideo, 1, 0, Bytes(c.length, 0x17));
                return;
            }
            node.SetChunkSize(c.length - 1);
            for (int i = 0; i < c.streams; ++i) {
                std::vector<uint8_t> bytes;
                protocol::cdn::rtmp::RtmpMessage message;
                const Bytes payload(c.length, 0x17);
                message.typeId = kVideo;
                message.messageStreamId = 1;
                message.length = c.length;
                message.payload = payload.data();
                protocol::cdn::rtmp::ChunkEncoder(c.length - 1, 4 + i, 0).Encode(message, bytes, 0);
                // The last chunk: its type-3 header and the message's last byte.
                bytes.resize(bytes.size() - 2);
                node.SendRaw(bytes);
            }
        }));
        size_t peak = 0;
        const auto watch = [&] { peak = std::max(peak, source->UnfinishedBytes()); };
        if (c.frames > 0) {
            ASSERT_TRUE(loop.runUntil([&] {
                watch();
                return media.frames.size() >= c.frames;
            }));
            EXPECT_EQ(media.frames[0].bytes.size(), c.length);
            EXPECT_TRUE(source->IsConnected());
            continue;
        }
        EXPECT_TRUE(loop.runUntil([&] {
            watch();
            return !source->IsConnected();
        }));
        EXPECT_LE(peak, RTMPSource::kMaxUnfinishedBytes);
        EXPECT_TRUE(media.frames.empty());
        EXPECT_EQ(source->UnfinishedBytes(), 0u);
        EXPECT_EQ(source->ReadBufferSize(), 0u);
    }
}

TEST(RTMPSourceInitTest, RefusesOtherSchemesAndANullMedia) {
    supernodetest::QuietEngineLog log;
    testsupport::EngineLoop loop;
    RecordingMedia media;
    for (const char* url : {"rtmps://127.0.0.1/live/x", "http://127.0.0.1/live/x"}) {
        auto source = std::make_shared<RTMPSource>(loop.context());
        EXPECT_FALSE(source->Init(&media, url)) << url;
        EXPECT_FALSE(source->IsConnected());
    }
    auto source = std::make_shared<RTMPSource>(loop.context());
    EXPECT_FALSE(source->Init(nullptr, "rtmp://127.0.0.1/live/x"));
}

}  // namespace
}  // namespace protocoltest
