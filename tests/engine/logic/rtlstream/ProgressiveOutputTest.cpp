#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/logic/rtlstream/FLVHttpOut.h"
#include "engine/logic/rtlstream/RTMPSourceForMultiMediaAdapter.h"
#include "engine/logic/rtlstream/TSHttpOut.h"
#include "tests/engine/core/supernode/HttpServerTestHarness.h"
#include "tests/support/TestSupport.h"

using logic::rtlstream::FLVHttpOut;
using logic::rtlstream::HttpPDOut;
using logic::rtlstream::RTMPSourceForMultiMediaAdapter;
using logic::rtlstream::TSHttpOut;

namespace {

// One tag of an FLV file as an RTMP source would deliver it.
struct Tag {
    uint8_t type = 0;
    uint32_t timestamp = 0;
    std::string body;
    bool IsKeyFrame() const { return type == 9 && !body.empty() && (body[0] & 0xF0) == 0x10 && body[1] == 1; }
};

std::vector<Tag> ReadFlvTags(const std::string& file) {
    std::vector<Tag> tags;
    size_t at = 13;
    while (at + 11 <= file.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(file.data() + at);
        Tag tag;
        tag.type = p[0];
        const size_t size = (p[1] << 16) | (p[2] << 8) | p[3];
        tag.timestamp = (uint32_t{p[7]} << 24) | (p[4] << 16) | (p[5] << 8) | p[6];
        if (at + 11 + size > file.size()) break;
        tag.body = file.substr(at + 11, size);
        tags.push_back(std::move(tag));
        at += 11 + size + 4;
    }
    return tags;
}

// The codec of each stream, in stream order.
std::string Probe(const std::filesystem::path& file) {
    std::string out;
    testsupport::runCommand("ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 '" + file.string() +
                                "' | grep , | sort -u | cut -d, -f2 | tr '\\n' ' '",
                            &out);
    return out;
}

std::string DecodeErrors(const std::filesystem::path& file) {
    std::string out;
    testsupport::runCommand("ffmpeg -nostdin -v error -i '" + file.string() + "' -f null - 2>&1", &out);
    return out;
}

// Video packet times (90 kHz) that ffprobe reads off the 25 fps grid of the
// source, which is counted from the output's first frame: "pts/dts" each.
std::string VideoTimesOffTheFrameGrid(const std::filesystem::path& file) {
    std::string out;
    testsupport::runCommand("ffprobe -v error -select_streams v -show_entries packet=pts,dts -of csv=p=0 '" +
                                file.string() +
                                "' | awk -F, 'NR == 1 { base = $2 } "
                                "($1 - base) % 3600 != 0 || ($2 - base) % 3600 != 0 { printf \"%s/%s \", $1, $2 }'",
                            &out);
    return out;
}

// A stream made once per run: 4 s of H.264 (a key frame each second, with
// B-frames) and AAC, in FLV as an RTMP server would relay it.
class StreamFixture {
public:
    static StreamFixture& Get() {
        static StreamFixture fixture;
        return fixture;
    }
    bool ok = false;
    std::vector<Tag> tags;
    testsupport::TempDir dir;

private:
    StreamFixture() {
        const auto file = dir / "source.flv";
        const int status = testsupport::runCommand(
            "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
            "-i sine=frequency=440:sample_rate=44100 -t 4 -c:v libx264 -preset ultrafast -g 25 -bf 2 "
            "-c:a aac -b:a 64k -f flv '" +
            file.string() + "'");
        tags = ReadFlvTags(testsupport::readFile(file));
        ok = status == 0 && tags.size() > 100;
    }
};

class ProgressiveOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!StreamFixture::Get().ok) GTEST_SKIP() << "ffmpeg could not make the H.264/AAC source";
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override {
        for (auto& client : clients) client.join();
    }

    bool Serve(core::supernode::HttpConnection* connection) {
        HttpPDOut* out = nullptr;
        logic::base::Media* media = nullptr;
        if (connection->GetRequest().path == "/stream.flv") {
            auto* flv = new FLVHttpOut();
            out = flv;
            media = flv;
        } else if (connection->GetRequest().path == "/stream.ts") {
            auto* ts = new TSHttpOut();
            out = ts;
            media = ts;
        } else {
            return false;
        }
        out->Attach(
            [this, remove = adapter->MakeRemoveCallback(media)] {
                remove();
                ++freed;
            },
            connection->shared_from_this());
        adapter->AddOutput(media);
        return true;
    }

    // Starts curl saving the stream to name; returns once the output is in.
    std::filesystem::path Fetch(const std::string& path, const std::string& name) {
        const auto file = StreamFixture::Get().dir / name;
        const size_t before = Outputs();
        const std::string command = "curl -s -N --max-time 60 -o '" + file.string() + "' " + server.Url(path);
        clients.emplace_back([command] { testsupport::runCommand(command); });
        for (int i = 0; i < 1000 && Outputs() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(Outputs(), before + 1);
        return file;
    }

    size_t Outputs() {
        size_t count = 0;
        server.Run([&] { count = adapter->OutputCount(); });
        return count;
    }

    // Delivers tags [from, to) as the RTMP source would.
    void Feed(size_t from, size_t to) {
        const auto& tags = StreamFixture::Get().tags;
        server.Run([&] {
            for (size_t i = from; i < to && i < tags.size(); ++i) {
                const Tag& tag = tags[i];
                const auto* body = reinterpret_cast<const uint8_t*>(tag.body.data());
                if (tag.type == 18) {
                    // The value after the "onMetaData" name.
                    const size_t name = 13;
                    if (tag.body.size() > name) adapter->updateMeta(body + name, tag.body.size() - name);
                } else {
                    adapter->pushPayload(body, tag.body.size(), tag.type == 9 ? 0 : 1, tag.timestamp, -1);
                }
            }
        });
    }

    size_t KeyFrameAfter(size_t index) {
        const auto& tags = StreamFixture::Get().tags;
        while (index < tags.size() && !tags[index].IsKeyFrame()) ++index;
        return index;
    }

    void FinishStream() {
        server.Run([&] { adapter->stop(); });
        for (auto& client : clients) client.join();
        clients.clear();
    }

    supernodetest::HttpServerTestHarness server{[this](core::supernode::HttpConnection* c) { return Serve(c); }};
    std::unique_ptr<RTMPSourceForMultiMediaAdapter> adapter = std::make_unique<RTMPSourceForMultiMediaAdapter>();
    std::atomic<int> freed{0};
    std::vector<std::thread> clients;
};

}  // namespace

TEST_F(ProgressiveOutputTest, EarlyAndLateClientsGetDecodableFlvAndTs) {
    const uint32_t ids[] = {0, 64};
    server.Run([&] { adapter->setChannels(2, ids); });
    const auto earlyFlv = Fetch("/stream.flv", "early.flv");
    const auto earlyTs = Fetch("/stream.ts", "early.ts");
    const size_t middle = KeyFrameAfter(StreamFixture::Get().tags.size() / 2);
    Feed(0, middle);
    // Late joiners arrive mid-stream, just before a key frame.
    const auto lateFlv = Fetch("/stream.flv", "late.flv");
    const auto lateTs = Fetch("/stream.ts", "late.ts");
    Feed(middle, StreamFixture::Get().tags.size());
    FinishStream();

    for (const auto& file : {earlyFlv, earlyTs, lateFlv, lateTs}) {
        SCOPED_TRACE(file.filename().string());
        const std::string codecs = Probe(file);
        EXPECT_TRUE(codecs == "h264 aac " || codecs == "aac h264 ") << codecs;
        EXPECT_EQ(DecodeErrors(file), "");
    }
    // Both TS clients start their clocks at a key frame; from there every
    // frame keeps its exact place.
    for (const auto& file : {earlyTs, lateTs}) EXPECT_EQ(VideoTimesOffTheFrameGrid(file), "") << file.filename();
    // The late FLV client gets the file header, the metadata, then both
    // sequence headers before any frame.
    const auto late = ReadFlvTags(testsupport::readFile(lateFlv));
    ASSERT_GE(late.size(), 4u);
    EXPECT_EQ(late[0].type, 18);
    EXPECT_EQ(late[0].body.substr(0, 13), std::string("\x02\x00\x0AonMetaData", 13));
    EXPECT_EQ(late[1].body.substr(0, 2), std::string("\xAF\x00", 2));
    EXPECT_EQ(late[2].body.substr(0, 2), std::string("\x17\x00", 2));
    EXPECT_TRUE(late[3].IsKeyFrame());
    EXPECT_EQ(freed, 4) << "every output is freed once its answer is done";
}

TEST_F(ProgressiveOutputTest, LateFlvClientJoiningMidGroupStartsItsVideoAtAKeyFrame) {
    const uint32_t ids[] = {0, 64};
    server.Run([&] { adapter->setChannels(2, ids); });
    const size_t keyFrame = KeyFrameAfter(StreamFixture::Get().tags.size() / 2);
    Feed(0, keyFrame - 10);
    const auto late = Fetch("/stream.flv", "mid-group.flv");
    Feed(keyFrame - 10, StreamFixture::Get().tags.size());
    FinishStream();

    EXPECT_EQ(DecodeErrors(late), "");
    const auto tags = ReadFlvTags(testsupport::readFile(late));
    std::vector<const Tag*> video;
    for (const Tag& tag : tags) {
        if (tag.type == 9) video.push_back(&tag);
    }
    ASSERT_GE(video.size(), 3u);
    EXPECT_EQ(video[0]->body.substr(0, 2), std::string("\x17\x00", 2));
    EXPECT_TRUE(video[1]->IsKeyFrame());
    EXPECT_EQ(video[1]->timestamp, StreamFixture::Get().tags[keyFrame].timestamp);
}

TEST_F(ProgressiveOutputTest, OutputIsFreedWhenItsClientLeavesEvenWithoutFurtherFrames) {
    const uint32_t ids[] = {0, 64};
    server.Run([&] { adapter->setChannels(2, ids); });
    Feed(0, KeyFrameAfter(1) + 1);
    // A client that reads the answer head and goes.
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(server.port())});
    boost::asio::write(socket, boost::asio::buffer(std::string("GET /stream.flv HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
    for (int i = 0; i < 1000 && Outputs() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Outputs(), 1u);
    Feed(KeyFrameAfter(1) + 1, KeyFrameAfter(1) + 5);
    socket.close();
    for (int i = 0; i < 1000 && freed == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(Outputs(), 0u);
}

TEST_F(ProgressiveOutputTest, OutputOutlivingItsChannelIsFreedWithoutReachingIt) {
    const uint32_t ids[] = {0, 64};
    server.Run([&] { adapter->setChannels(2, ids); });
    const auto file = Fetch("/stream.ts", "orphan.ts");
    Feed(0, KeyFrameAfter(1) + 10);
    // The channel goes first; its output ends with its client.
    server.Run([&] { adapter.reset(); });
    server.Run([&] { server.server.Stop(); });
    for (auto& client : clients) client.join();
    clients.clear();
    for (int i = 0; i < 1000 && freed == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(freed, 1);
}
