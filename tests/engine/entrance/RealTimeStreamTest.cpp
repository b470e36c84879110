#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/entrance/RvndProcess.h"
#include "tests/engine/protocol/cdn/rtmp/RtmpNginx.h"
#include "tests/support/TestSupport.h"

namespace {

using protocoltest::CodecsOf;
using protocoltest::DecodeErrors;

// The first tags of an FLV file as "video 17 00", "audio AF 00", "script":
// the tag type and the first two bytes of each audio and video body.
std::vector<std::string> FirstFlvTags(const std::string& bytes, size_t count) {
    std::vector<std::string> tags;
    if (bytes.compare(0, 3, "FLV") != 0 || bytes.size() < 13) return tags;
    size_t at = 13;  // header and the first previous-tag size
    while (tags.size() < count && at + 11 <= bytes.size()) {
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
        const size_t size = (byte(1) << 16) | (byte(2) << 8) | byte(3);
        if (at + 11 + size > bytes.size()) break;
        char line[32];
        if (byte(0) == 18) {
            snprintf(line, sizeof(line), "script");
        } else {
            snprintf(line, sizeof(line), "%s %02X %02X", byte(0) == 9 ? "video" : "audio", byte(11),
                     size > 1 ? byte(12) : 0);
        }
        tags.push_back(line);
        at += 11 + size + 4;
    }
    return tags;
}

bool IsHeaderOf(const std::string& tag, const char* kind) { return tag.rfind(kind, 0) == 0; }

// ffmpeg publishes one stream to nginx-rtmp; the engine daemon runs with
// real-time streams on. Skipped where nginx has no RTMP module.
class RealTimeStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!nginx.Start()) GTEST_SKIP() << "nginx with the RTMP module could not start on loopback";
        publisher = protocoltest::PublishTestStream(nginx.Url("/live/match"));
        // The engine gives a stream 10 s to become ready; a loaded machine may
        // take longer to start the publisher.
        ASSERT_TRUE(protocoltest::WaitUntilPublished(nginx.Url("/live/match")));
        daemon = std::make_unique<entrancetest::Daemon>("port=0&enable_rtl_stream=1&log_type=0", dir / "out.txt",
                                                        (dir / "no-rvn.config").string());
        port = daemon->WaitForPort();
        ASSERT_GT(port, 0) << daemon->Output();
    }
    // A local URL whose play parameters name the published stream path.
    std::string Url(const char* route, const std::string& streamPath = "/live/match") const {
        return "http://127.0.0.1:" + std::to_string(port) + route + "?enc=raw&debuglink=1&url=" + nginx.Url(streamPath);
    }

    protocoltest::RtmpNginx nginx;
    std::unique_ptr<protocoltest::ChildProcess> publisher;
    testsupport::TempDir dir;
    std::unique_ptr<entrancetest::Daemon> daemon;
    int port = 0;
};

// The engine daemon pulls one stream that ffmpeg publishes to nginx-rtmp and
// serves it over chunked HTTP to several clients at once, one of them joining
// late; independent readers check what they get.
TEST_F(RealTimeStreamTest, OneRtmpSourceFeedsFlvAndTsClientsThatJoinAtAnyTime) {
    const auto url = [this](const char* path) { return Url(path); };

    // The first client keeps its FLV answer running while the others come.
    const auto first = dir / "first.flv";
    auto firstClient = std::async(std::launch::async, [&] {
        return testsupport::runCommand("curl -s -N --max-time 20 -o '" + first.string() + "' '" +
                                       url("/stream/live.flv") + "'");
    });
    bool flowing = false;
    for (int i = 0; i < 800 && !flowing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        flowing = testsupport::readFile(first).size() > 100000;
    }
    ASSERT_TRUE(flowing) << "the first client got no stream";

    // Late joiners, all at once while the first client still plays: a
    // decoder and a prober of each container.
    auto tsErrors = std::async(std::launch::async, [&] { return DecodeErrors(url("/stream/live.ts"), 3); });
    auto flvErrors = std::async(std::launch::async, [&] { return DecodeErrors(url("/stream/live.flv"), 3); });
    auto tsCodecs = std::async(std::launch::async, [&] { return CodecsOf(url("/stream/live.ts")); });
    auto flvCodecs = std::async(std::launch::async, [&] { return CodecsOf(url("/stream/live.flv")); });
    EXPECT_EQ(tsErrors.get(), "");
    EXPECT_EQ(flvErrors.get(), "");
    EXPECT_EQ(tsCodecs.get(), "aac h264 ");
    EXPECT_EQ(flvCodecs.get(), "aac h264 ");

    // A late FLV client gets the metadata, then each track's sequence header
    // before any other frame of that track.
    const auto late = dir / "late.flv";
    testsupport::runCommand("curl -s -N --max-time 2 -o '" + late.string() + "' '" + url("/stream/live.flv") + "'");
    const std::vector<std::string> tags = FirstFlvTags(testsupport::readFile(late), 40);
    ASSERT_GE(tags.size(), 10u);
    EXPECT_EQ(tags.front(), "script");
    bool videoHeader = false;
    bool audioHeader = false;
    for (const std::string& tag : tags) {
        if (tag == "video 17 00") videoHeader = true;
        if (tag == "audio AF 00") audioHeader = true;
        if (IsHeaderOf(tag, "video") && tag != "video 17 00") {
            EXPECT_TRUE(videoHeader) << tag;
        }
        if (IsHeaderOf(tag, "audio") && tag != "audio AF 00") {
            EXPECT_TRUE(audioHeader) << tag;
        }
    }
    // A late TS client starts with the tables.
    const auto lateTs = dir / "late.ts";
    testsupport::runCommand("curl -s -N --max-time 2 -o '" + lateTs.string() + "' '" + url("/stream/live.ts") + "'");
    const std::string ts = testsupport::readFile(lateTs);
    ASSERT_GE(ts.size(), 188u * 2);
    EXPECT_EQ(static_cast<uint8_t>(ts[0]), 0x47);
    EXPECT_EQ(((static_cast<uint8_t>(ts[1]) & 0x1F) << 8) | static_cast<uint8_t>(ts[2]), 0) << "PAT first";

    firstClient.get();
    EXPECT_EQ(CodecsOf(first.string()), "aac h264 ");
    EXPECT_EQ(DecodeErrors(first.string(), 6), "");
    EXPECT_EQ(daemon->StopWith(SIGTERM), 0);
}

// A play request for an RTMP URL opens a real-time channel: once the stream's
// sequence headers are in it answers with the SDP description of both
// tracks; a stream that never becomes ready is refused after the readiness
// deadline.
TEST_F(RealTimeStreamTest, PlayAnswersWithTheSdpOrFailsWhenTheStreamNeverComes) {
    const auto play = [&](const std::string& path, const std::filesystem::path& headers) {
        std::string body;
        const int status = testsupport::runCommand(
            "curl -s --max-time 30 -D '" + headers.string() + "' '" + Url("/play", path) + "'", &body);
        EXPECT_EQ(status, 0) << path << daemon->Output();
        return body;
    };

    // One channel at a time: the engine keeps a single play channel.
    const std::string sdp = play("/live/match", dir / "sdp.headers");
    const std::string headers = testsupport::readFile(dir / "sdp.headers");
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
    EXPECT_NE(headers.find("application/sdp"), std::string::npos) << headers;
    const size_t video = sdp.find("m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n");
    const size_t audio = sdp.find("m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/");
    ASSERT_NE(video, std::string::npos) << sdp;
    ASSERT_NE(audio, std::string::npos) << sdp;
    EXPECT_LT(video, audio) << "video first";
    EXPECT_NE(sdp.find("sprop-parameter-sets="), std::string::npos) << "the parameter sets of the stream";
    EXPECT_NE(sdp.find("_0\r\n"), std::string::npos) << "a control line per track";
    EXPECT_NE(sdp.find("_1\r\n"), std::string::npos);

    const auto start = std::chrono::steady_clock::now();
    play("/live/never-published", dir / "refused.headers");
    const auto waited = std::chrono::steady_clock::now() - start;
    const std::string refused = testsupport::readFile(dir / "refused.headers");
    EXPECT_EQ(refused.rfind("HTTP/1.1 500 Meta Request Failed\r\n", 0), 0u) << refused;
    EXPECT_GE(waited, std::chrono::seconds(9)) << "the stream had its ten seconds";
    EXPECT_EQ(daemon->StopWith(SIGTERM), 0);
}

// RTSP players read the same stream over UDP: ffmpeg decodes it, ffprobe
// names its codecs, and a player of our own checks every RTP and RTCP
// packet, all at once. Interleaved transport is refused.
TEST_F(RealTimeStreamTest, RtspPlayersReadTheStreamOverUdp) {
    const std::string url =
        "rtsp://127.0.0.1:" + std::to_string(port) + "/stream?enc=raw&debuglink=1&url=" + nginx.Url("/live/match");
    const auto run = [](const std::string& command) {
        std::string output;
        testsupport::runCommand(command + " 2>&1", &output);
        return output;
    };
    const std::string checker = (testsupport::sourceDir() / "tests/engine/entrance/rtsp_rtp_check.py").string();

    auto packets = std::async(std::launch::async, [&] { return run("python3 " + checker + " '" + url + "' 12"); });
    const std::string received = (dir / "received.mkv").string();
    auto decoded = std::async(std::launch::async, [&] {
        // A session cut off mid-stream leaves ffmpeg waiting: bounded. The
        // stream is copied as it comes and decoded afterwards: a decoder
        // that runs beside a loaded machine falls behind the live stream,
        // and the datagrams its socket has no room for are lost to it.
        return run("timeout 60 ffmpeg -nostdin -v error -rtsp_transport udp -buffer_size 4194304 -i '" + url +
                   "' -t 4 -c copy -y '" + received + "' && ffmpeg -nostdin -v error -i '" + received + "' -f null -");
    });
    auto codecs = std::async(std::launch::async, [&] {
        return run("timeout 60 ffprobe -v error -rtsp_transport udp -show_entries stream=codec_name -of csv=p=0 '" +
                   url + "' | sort | tr '\\n' ' '");
    });
    EXPECT_EQ(decoded.get(), "");
    EXPECT_EQ(codecs.get(), "aac h264 ");
    const std::string report = packets.get();
    EXPECT_EQ(report.rfind("ok ", 0), 0u) << report;

    const std::string interleaved =
        run("timeout 60 ffmpeg -nostdin -v error -rtsp_transport tcp -i '" + url + "' -t 1 -f null -");
    EXPECT_NE(interleaved.find("461 Unsupported Transport"), std::string::npos) << interleaved;
    EXPECT_EQ(daemon->StopWith(SIGTERM), 0);
}

}  // namespace
