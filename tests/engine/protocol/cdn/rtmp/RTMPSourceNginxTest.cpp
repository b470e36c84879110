#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/logic/rtlstream/FLVHttpOut.h"
#include "engine/logic/rtlstream/RTMPSourceForMultiMediaAdapter.h"
#include "engine/logic/rtlstream/TSHttpOut.h"
#include "engine/protocol/cdn/RTMPSource.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/HttpServerTestHarness.h"
#include "tests/engine/protocol/cdn/rtmp/RecordingMedia.h"
#include "tests/engine/protocol/cdn/rtmp/RtmpNginx.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/FreePort.h"
#include "tests/support/TestSupport.h"

namespace protocoltest {
namespace {

bool IsAvcSequenceHeader(const RecordingMedia::Frame& frame) {
    return frame.index == 0 && frame.bytes.size() > 2 && (frame.bytes[0] & 0x0F) == 7 && frame.bytes[1] == 0;
}

bool IsAacSequenceHeader(const RecordingMedia::Frame& frame) {
    return frame.index == 1 && frame.bytes.size() > 2 && (frame.bytes[0] >> 4) == 10 && frame.bytes[1] == 0;
}

TEST(RTMPSourceNginxTest, PlaysAStreamPublishedByFfmpeg) {
    supernodetest::QuietEngineLog log;
    RtmpNginx nginx;
    if (!nginx.Start()) GTEST_SKIP() << "nginx with the RTMP module could not start on loopback";
    const auto publisher = PublishTestStream(nginx.Url("/live/x"));

    testsupport::EngineLoop loop;
    RecordingMedia media;
    media.takesBuffers = true;
    auto source = std::make_shared<protocol::cdn::RTMPSource>(loop.context());
    ASSERT_TRUE(source->Init(&media, nginx.Url("/live/x")));

    auto count = [&](uint32_t index) {
        size_t n = 0;
        for (const auto& frame : media.frames)
            n += frame.index == index && !IsAvcSequenceHeader(frame) && !IsAacSequenceHeader(frame);
        return n;
    };
    ASSERT_TRUE(loop.runUntil([&] { return count(0) >= 30 && count(1) >= 30; }, 30.0))
        << "video " << count(0) << " audio " << count(1) << " connected " << source->IsConnected();
    EXPECT_TRUE(source->IsConnected());
    EXPECT_EQ(media.getChannelCount(), 2u);
    EXPECT_EQ(media.getChannelId(1), 64u);

    // Metadata first, then both sequence headers before any other frame of
    // their track, then frames whose timestamps rise.
    ASSERT_FALSE(media.events.empty());
    EXPECT_EQ(media.events.front(), "meta");
    ASSERT_FALSE(media.metadata.empty());
    const uint8_t metadataMarker = media.metadata.front().front();
    EXPECT_TRUE(metadataMarker == 0x03 || metadataMarker == 0x08) << "onMetaData carries an object or ECMA array";
    for (uint32_t index : {0u, 1u}) {
        bool headerSeen = false;
        uint32_t last = 0;
        size_t rises = 0;
        for (const auto& frame : media.frames) {
            if (frame.index != index) continue;
            const bool header = index == 0 ? IsAvcSequenceHeader(frame) : IsAacSequenceHeader(frame);
            if (header) {
                headerSeen = true;
                continue;
            }
            ASSERT_TRUE(headerSeen) << "a frame of track " << index << " came before its sequence header";
            EXPECT_GE(frame.timestamp, last) << "track " << index;
            rises += frame.timestamp > last;
            last = frame.timestamp;
            EXPECT_EQ(frame.subStream, -1);
        }
        EXPECT_GE(rises, 25u) << "track " << index;
    }
}

// Counts the frames the adapter hands on.
class CountingMedia : public logic::base::Media {
public:
    std::atomic<int> frames{0};
    using Media::pushPayload;
    void pushPayload(const uint8_t*, size_t, uint32_t, uint32_t, int32_t) override { ++frames; }
};

// nginx-rtmp, our RTMP client, the fan-out and both progressive outputs
// served by the engine's HTTP server; curl takes the streams and ffmpeg
// reads them.
TEST(RTMPSourceNginxTest, RelayedStreamIsServedAsDecodableFlvAndTs) {
    supernodetest::QuietEngineLog log;
    RtmpNginx nginx;
    if (!nginx.Start()) GTEST_SKIP() << "nginx with the RTMP module could not start on loopback";
    const auto publisher = PublishTestStream(nginx.Url("/live/e2e"));

    logic::rtlstream::RTMPSourceForMultiMediaAdapter adapter;
    CountingMedia counter;
    supernodetest::HttpServerTestHarness server([&](core::supernode::HttpConnection* connection) {
        logic::rtlstream::HttpPDOut* out = nullptr;
        logic::base::Media* media = nullptr;
        if (connection->GetRequest().path == "/stream.flv") {
            auto* flv = new logic::rtlstream::FLVHttpOut();
            out = flv;
            media = flv;
        } else {
            auto* ts = new logic::rtlstream::TSHttpOut();
            out = ts;
            media = ts;
        }
        out->Attach(adapter.MakeRemoveCallback(media), connection->shared_from_this());
        adapter.AddOutput(media);
        return true;
    });
    ASSERT_TRUE(server.Start());
    server.Run([&] { adapter.AddOutput(&counter); });
    testsupport::TempDir dir;
    std::vector<std::thread> clients;
    for (const char* name : {"stream.flv", "stream.ts"}) {
        const std::string command =
            "curl -s -N --max-time 60 -o '" + (dir / name).string() + "' " + server.Url(std::string("/") + name);
        clients.emplace_back([command] { testsupport::runCommand(command); });
    }
    auto outputs = [&] {
        size_t count = 0;
        server.Run([&] { count = adapter.OutputCount(); });
        return count;
    };
    for (int i = 0; i < 1000 && outputs() < 3; ++i) usleep(10000);
    ASSERT_EQ(outputs(), 3u);

    std::shared_ptr<protocol::cdn::RTMPSource> source;
    server.Run([&] {
        source = std::make_shared<protocol::cdn::RTMPSource>(server.context);
        ASSERT_TRUE(source->Init(&adapter, nginx.Url("/live/e2e")));
    });
    // About three seconds of the stream.
    for (int i = 0; i < 3000 && counter.frames < 200; ++i) usleep(10000);
    EXPECT_GE(counter.frames, 200);
    server.Run([&] {
        source->SetMedia(nullptr);
        adapter.RemoveOutput(&counter);
        adapter.stop();
    });
    for (auto& client : clients) client.join();

    for (const char* name : {"stream.flv", "stream.ts"}) {
        SCOPED_TRACE(name);
        const std::string codecs = CodecsOf((dir / name).string());
        EXPECT_TRUE(codecs == "h264 aac " || codecs == "aac h264 ") << codecs;
        EXPECT_EQ(DecodeErrors((dir / name).string()), "");
    }
    server.Run([&] { source.reset(); });
}

}  // namespace
}  // namespace protocoltest
