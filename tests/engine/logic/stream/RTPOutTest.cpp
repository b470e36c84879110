#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/rtl/RTPPortResourcePool.h"
#include "engine/logic/stream/RTPOut.h"
#include "platform/foundation/Asio.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/support/EngineLoop.h"

namespace {

using boost::asio::ip::udp;
using core::entrance::rtl::RTPPortResourcePool;
using logic::stream::RTPOut;
using Bytes = std::vector<uint8_t>;

uint32_t Word(const Bytes& bytes, size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
}

// One received RTP packet, read as the receiver's parser would.
struct RtpPacket {
    explicit RtpPacket(Bytes data) : bytes(std::move(data)) {}
    bool marker() const { return (bytes[1] & 0x80) != 0; }
    int payloadType() const { return bytes[1] & 0x7F; }
    uint16_t sequence() const { return static_cast<uint16_t>((bytes[2] << 8) | bytes[3]); }
    uint32_t timestamp() const { return Word(bytes, 4); }
    Bytes payload() const { return Bytes(bytes.begin() + 12, bytes.end()); }
    Bytes bytes;
};

// The client's RTP and RTCP sockets on two consecutive loopback ports.
class RtpClientPair {
public:
    explicit RtpClientPair(boost::asio::io_context& io) : rtp_(io), rtcp_(io) {
        const auto loopback = boost::asio::ip::address_v4::loopback();
        for (int attempt = 0; attempt < 100; ++attempt) {
            boost::system::error_code error;
            rtp_.close(error);
            rtp_.open(udp::v4());
            rtp_.bind(udp::endpoint(loopback, 0));
            rtcp_.close(error);
            rtcp_.open(udp::v4());
            rtcp_.bind(udp::endpoint(loopback, static_cast<uint16_t>(RtpPort() + 1)), error);
            if (!error) break;
        }
        rtp_.non_blocking(true);
        rtcp_.non_blocking(true);
    }
    uint16_t RtpPort() const { return rtp_.local_endpoint().port(); }
    // Reads what arrived, so that the socket's buffer never overflows.
    void Collect() {
        Drain(rtp_, rtpPackets_);
        Drain(rtcp_, rtcpPackets_);
    }
    std::vector<RtpPacket> TakeRtp() {
        Collect();
        std::vector<RtpPacket> packets;
        for (Bytes& bytes : rtpPackets_) packets.emplace_back(std::move(bytes));
        rtpPackets_.clear();
        return packets;
    }
    std::vector<Bytes> TakeRtcp() {
        Collect();
        return std::move(rtcpPackets_);
    }

private:
    static void Drain(udp::socket& socket, std::vector<Bytes>& out) {
        Bytes buffer(65536);
        for (;;) {
            boost::system::error_code error;
            const size_t size = socket.receive(boost::asio::buffer(buffer), 0, error);
            if (error) return;
            out.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(size));
        }
    }

    udp::socket rtp_;
    udp::socket rtcp_;
    std::vector<Bytes> rtpPackets_;
    std::vector<Bytes> rtcpPackets_;
};

// AMF0 ECMA array {videocodecid: 7, audiocodecid: 10}.
Bytes RtpOutMetadata() {
    Bytes bytes = {0x08, 0, 0, 0, 2};
    auto number = [&](const std::string& name, uint8_t high) {
        bytes.push_back(0);
        bytes.push_back(static_cast<uint8_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        const uint8_t value[] = {0x00, 0x40, high, 0, 0, 0, 0, 0, 0};
        bytes.insert(bytes.end(), value, value + sizeof(value));
    };
    number("videocodecid", 0x1C);
    number("audiocodecid", 0x24);
    bytes.insert(bytes.end(), {0, 0, 9});
    return bytes;
}

// A NAL unit of length bytes whose first byte is header.
Bytes Unit(uint8_t header, size_t length) {
    Bytes unit(length);
    unit[0] = header;
    for (size_t i = 1; i < length; ++i) unit[i] = static_cast<uint8_t>(i * 7);
    return unit;
}

class RTPOutTest : public ::testing::Test {
protected:
    static constexpr uint32_t kStart = 100000;  // ms of the first key frame

    RTPOutTest() {
        RTPPortResourcePool::Destroy();
        RTPPortResourcePool::Create();
        out = std::make_shared<RTPOut>(io.context());
        EXPECT_TRUE(out->Open("channel", "127.0.0.1"));
        const uint32_t ids[] = {0, 64};
        out->setChannels(2, ids);
        const Bytes meta = RtpOutMetadata();
        out->updateMeta(meta.data(), meta.size());
        Push({0x17, 0x00, 0, 0, 0, 1, 0x64, 0x00, 0x1E, 0xFF, 0xE1, 0, 2, 0x67, 0x64, 1, 0, 2, 0x68, 0xCE}, 0, kStart);
        Push({0xAF, 0x00, 0x12, 0x10}, 1, kStart);  // AAC LC, 44100 Hz, stereo
    }
    ~RTPOutTest() override {
        out.reset();
        io.poll();
        RTPPortResourcePool::Destroy();
    }

    void SetUpAndPlay(bool audio = true) {
        out->SetupStream(0, video.RtpPort(), static_cast<uint16_t>(video.RtpPort() + 1), "rtsp://h/s/c_0");
        if (audio) out->SetupStream(1, sound.RtpPort(), static_cast<uint16_t>(sound.RtpPort() + 1), "rtsp://h/s/c_1");
        out->Play(-1);
    }
    void Push(Bytes bytes, uint32_t index, uint32_t timestamp) {
        out->pushPayload(bytes.data(), bytes.size(), index, timestamp, -1);
    }
    // A video frame of the given units with a composition time (ms).
    void Frame(bool key, uint32_t timestamp, const std::vector<Bytes>& units, int32_t composition = 0) {
        Bytes body = {static_cast<uint8_t>(key ? 0x17 : 0x27), 0x01, static_cast<uint8_t>(composition >> 16),
                      static_cast<uint8_t>(composition >> 8), static_cast<uint8_t>(composition)};
        for (const Bytes& unit : units) {
            const uint32_t size = static_cast<uint32_t>(unit.size());
            const uint8_t length[] = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                      static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
            body.insert(body.end(), length, length + 4);
            body.insert(body.end(), unit.begin(), unit.end());
        }
        Push(body, 0, timestamp);
    }
    void AacFrame(uint32_t timestamp, size_t length) {
        Bytes body = {0xAF, 0x01};
        body.resize(2 + length, 0x21);
        Push(body, 1, timestamp);
    }
    // Runs the sends: every queued video packet and every audio send. The
    // packets go one send at a time; a sanitizer build on a loaded machine
    // takes many seconds for a thousand of them.
    void Flush() {
        ASSERT_TRUE(io.runUntil(
            [&] {
                video.Collect();
                sound.Collect();
                return out->QueuedVideoPackets() == 0;
            },
            120.0));
        io.poll();
        video.Collect();
        sound.Collect();
    }

    supernodetest::QuietEngineLog log;
    testsupport::EngineLoop io;
    RtpClientPair video{io.context()};
    RtpClientPair sound{io.context()};
    std::shared_ptr<RTPOut> out;
};

TEST_F(RTPOutTest, UnitsUpToTheLimitGoWholeLargerOnesAsFuAFragmentsAndTheFrameEndsWithTheMarker) {
    SetUpAndPlay();
    const uint16_t firstSequence = out->Streams()[0].sequence;
    const Bytes idr = Unit(0x65, 3000);
    const Bytes whole = Unit(0x06, 1301);
    const Bytes split = Unit(0x41, 1302);
    Frame(true, kStart, {idr, whole, split}, 40);
    Frame(false, kStart + 40, {Unit(0x41, 50)}, 80);
    Flush();
    const std::vector<RtpPacket> packets = video.TakeRtp();
    ASSERT_EQ(packets.size(), 7u);

    struct Expected {
        size_t payloadSize;
        uint8_t indicator;  // first payload byte
        uint8_t fuHeader;   // second payload byte of a fragment, 0 otherwise
        bool marker;
    };
    const Expected expected[] = {
        {2 + 1300, 0x7C, 0x85, false}, {2 + 1300, 0x7C, 0x05, false}, {2 + 399, 0x7C, 0x45, false},
        {1301, 0x06, 0, false},        {2 + 1300, 0x5C, 0x81, false}, {2 + 1, 0x5C, 0x41, true},
        {50, 0x41, 0, true},
    };
    Bytes reassembled;
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        const RtpPacket& packet = packets[i];
        const Bytes payload = packet.payload();
        EXPECT_EQ(packet.bytes[0], 0x80);
        EXPECT_EQ(packet.payloadType(), 96);
        EXPECT_EQ(packet.sequence(), static_cast<uint16_t>(firstSequence + i));
        EXPECT_EQ(payload.size(), expected[i].payloadSize);
        EXPECT_EQ(payload[0], expected[i].indicator);
        if (expected[i].fuHeader != 0) {
            EXPECT_EQ(payload[1], expected[i].fuHeader);
        }
        EXPECT_EQ(packet.marker(), expected[i].marker);
        // Decode times plus composition, at 90 kHz, from 8192 ms.
        EXPECT_EQ(packet.timestamp(), i < 6 ? (40 + 8192) * 90u : (40 + 80 + 8192) * 90u);
        if (i < 3) reassembled.insert(reassembled.end(), payload.begin() + 2, payload.end());
    }
    reassembled.insert(reassembled.begin(), static_cast<uint8_t>((0x7C & 0xE0) | (0x85 & 0x1F)));
    EXPECT_EQ(reassembled, idr);
    EXPECT_EQ(out->Streams()[0].packetCount, 7u);
    EXPECT_EQ(sound.TakeRtp().size(), 0u);
}

TEST_F(RTPOutTest, EachAacFrameGoesInOnePacketBehindItsAuHeader) {
    SetUpAndPlay();
    Frame(true, kStart, {Unit(0x65, 10)});
    // Audio from just before the key frame keeps its place on the time line.
    AacFrame(kStart - 23, 10);
    AacFrame(kStart + 23, 200);
    AacFrame(kStart + 46, 8191);
    AacFrame(kStart + 69, 8192);  // too long for a 13-bit AU size: dropped
    Flush();
    std::vector<RtpPacket> packets = sound.TakeRtp();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].timestamp(), static_cast<uint32_t>((8192 - 23) * 44100ull / 1000));
    packets.erase(packets.begin());
    const RtpPacket& first = packets[0];
    EXPECT_EQ(first.bytes.size(), 216u);
    EXPECT_TRUE(first.marker());
    EXPECT_EQ(first.payloadType(), 97);
    EXPECT_EQ(Bytes(first.bytes.begin() + 12, first.bytes.begin() + 16), (Bytes{0x00, 0x10, 0x06, 0x40}));
    EXPECT_EQ(first.timestamp(), static_cast<uint32_t>((23 + 8192) * 44100ull / 1000));
    EXPECT_EQ(Bytes(first.bytes.begin() + 16, first.bytes.end()), Bytes(200, 0x21));
    const RtpPacket& largest = packets[1];
    EXPECT_EQ(largest.bytes.size(), 8191u + 16);
    EXPECT_EQ(Bytes(largest.bytes.begin() + 14, largest.bytes.begin() + 16), (Bytes{0xFF, 0xF8}));
    EXPECT_EQ(largest.sequence(), static_cast<uint16_t>(first.sequence() + 1));
}

TEST_F(RTPOutTest, OnlyStreamsTheClientPlaysGetPackets) {
    out->SetupStream(0, video.RtpPort(), static_cast<uint16_t>(video.RtpPort() + 1), "rtsp://h/s/c_0");
    Frame(true, kStart, {Unit(0x65, 10)});
    AacFrame(kStart + 10, 20);
    Flush();
    EXPECT_EQ(video.TakeRtp().size(), 0u) << "set up but not played yet";
    out->Play(-1);
    Frame(false, kStart + 40, {Unit(0x41, 10)});
    AacFrame(kStart + 50, 20);
    Flush();
    EXPECT_EQ(video.TakeRtp().size(), 1u);
    EXPECT_EQ(sound.TakeRtp().size(), 0u) << "audio was never set up";
}

TEST_F(RTPOutTest, RtcpRoundsComeOncePerFiveSecondsOfStreamTimeOnTheStreamClock) {
    SetUpAndPlay();
    // 12 s of stream: a frame every 40 ms and audio between them.
    for (uint32_t t = 0; t < 12000; t += 40) {
        Frame(t == 0, kStart + t, {Unit(t == 0 ? 0x65 : 0x41, 100)});
        AacFrame(kStart + t + 20, 50);
        Flush();
    }
    Flush();
    // Rounds at stream times 8192, 13192 and 18192 ms (8192 ms after the first).
    const uint32_t rounds[] = {8192, 13192, 18192};
    for (RtpClientPair* client : {&video, &sound}) {
        const bool isVideo = client == &video;
        SCOPED_TRACE(isVideo ? "video" : "audio");
        const std::vector<Bytes> reports = client->TakeRtcp();
        ASSERT_EQ(reports.size(), 3u);
        for (size_t i = 0; i < reports.size(); ++i) {
            const Bytes& report = reports[i];
            ASSERT_EQ(report.size(), 80u);
            EXPECT_EQ(Bytes(report.begin(), report.begin() + 4), (Bytes{0x81, 202, 0, 12}));
            EXPECT_EQ(Bytes(report.begin() + 52, report.begin() + 56), (Bytes{0x80, 200, 0, 6}));
            const uint32_t time = rounds[i];
            // One clock for both tracks: the NTP time is the round's stream time.
            EXPECT_EQ(Word(report, 60), time / 1000);
            EXPECT_EQ(Word(report, 64), (time % 1000) * 4294967u);
            EXPECT_EQ(Word(report, 68), isVideo ? time * 90 : static_cast<uint32_t>(time * 44100ull / 1000));
        }
        // The counts grow from round to round.
        EXPECT_LT(Word(reports[0], 72), Word(reports[2], 72));
        EXPECT_LT(Word(reports[0], 76), Word(reports[2], 76));
    }
}

TEST_F(RTPOutTest, AFrameOfTooManyPacketsKeepsTheFirstThousandAndOne) {
    SetUpAndPlay(false);
    const uint16_t firstSequence = out->Streams()[0].sequence;
    Frame(true, kStart, std::vector<Bytes>(1100, Unit(0x65, 20)));
    Flush();
    const std::vector<RtpPacket> packets = video.TakeRtp();
    ASSERT_EQ(packets.size(), RTPOut::kMaxQueuedPackets + 1);
    // Dropped packets take no sequence numbers.
    EXPECT_EQ(packets.back().sequence(), static_cast<uint16_t>(firstSequence + RTPOut::kMaxQueuedPackets));
    EXPECT_TRUE(packets.back().marker());
}

}  // namespace
