#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/core/media/lib/AacAudioConfig.h"
#include "engine/core/media/lib/FlvMuxer.h"
#include "engine/core/media/lib/TsMuxer.h"
#include "engine/core/media/lib/VideoCodecConfig.h"

using namespace core::media::lib;

namespace {

// Collects what a writer puts and counts its flushes.
class CaptureBuffer : public std::stringbuf {
public:
    int syncs = 0;
    std::vector<uint8_t> Bytes() const {
        const std::string text = str();
        return {text.begin(), text.end()};
    }

protected:
    int sync() override {
        ++syncs;
        return 0;
    }
};

const uint8_t kAvcHeader[] = {0x17, 0x00, 0x00, 0x00, 0x00, 0x01, 0x42};
const uint8_t kAacHeader[] = {0xAF, 0x00, 0x12, 0x10};
const uint8_t kMeta[] = {0x08, 0, 0, 0, 0, 0, 0, 9};

struct Packet {
    const uint8_t* p;
    uint16_t Pid() const { return static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]); }
    bool UnitStart() const { return (p[1] & 0x40) != 0; }
    bool HasAdaptation() const { return (p[3] & 0x20) != 0; }
    uint8_t Counter() const { return p[3] & 0x0F; }
    uint8_t AdaptationLength() const { return HasAdaptation() ? p[4] : 0; }
    bool HasPcr() const { return HasAdaptation() && p[4] > 0 && (p[5] & 0x10) != 0; }
    uint64_t PcrBase() const {
        return (uint64_t{p[6]} << 25) | (p[7] << 17) | (p[8] << 9) | (p[9] << 1) | (p[10] >> 7);
    }
    size_t PayloadOffset() const { return 4 + (HasAdaptation() ? 1 + p[4] : 0); }
};

// The packets point into bytes, which must outlive them.
std::vector<Packet> Split(const std::vector<uint8_t>& bytes) {
    EXPECT_EQ(bytes.size() % 188, 0u);
    std::vector<Packet> packets;
    for (size_t i = 0; i + 188 <= bytes.size(); i += 188) {
        EXPECT_EQ(bytes[i], 0x47);
        packets.push_back({bytes.data() + i});
    }
    return packets;
}

uint64_t ReadTimestamp(const uint8_t* p) {
    return (static_cast<uint64_t>((p[0] >> 1) & 0x07) << 30) | (p[1] << 22) | ((p[2] >> 1) << 15) | (p[3] << 7) |
           (p[4] >> 1);
}

// The CRC of a whole section, its own CRC included, is 0 for a good one.
uint32_t SectionCrc(const uint8_t* section, size_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= uint32_t{section[i]} << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

VideoCodecConfig Video(const char* name) {
    VideoCodecConfig video;
    video.codecName = name;
    return video;
}

AacAudioConfig Audio() {
    AacAudioConfig audio;
    audio.codecName = "mp4a";
    return audio;
}

}  // namespace

TEST(FlvMuxerTest, SequenceHeadersSeenEarlyFollowTheMetadataAtRelativeTimeZero) {
    CaptureBuffer out;
    FlvMuxer muxer(&out);
    EXPECT_TRUE(muxer.WriteHeader(true, true));
    EXPECT_FALSE(muxer.WriteHeader(true, true));
    muxer.WriteVideoTag(500, kAvcHeader, sizeof(kAvcHeader));
    muxer.WriteAudioTag(500, kAacHeader, sizeof(kAacHeader));
    EXPECT_EQ(out.Bytes().size(), 9u) << "tags before the metadata are held back";
    muxer.WriteMetadataTag(1000, kMeta, sizeof(kMeta));
    const uint8_t frame[] = {0x27, 0x01, 0, 0, 0, 0xAA};
    muxer.WriteVideoTag(1040, frame, sizeof(frame));
    muxer.WriteVideoTag(1000 + (1u << 24) + 5, frame, sizeof(frame));

    const auto b = out.Bytes();
    const std::vector<uint8_t> head = {0x46, 0x4C, 0x56, 0x01, 0x05, 0, 0, 0, 9, 0, 0, 0, 0, 0x12, 0, 0, 8, 0, 0, 0, 0};
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + head.size()), head);
    // Walk the tags: type, relative time, and PreviousTagSize of each.
    size_t at = 9;
    uint32_t previous = 0;
    std::vector<std::pair<int, uint32_t>> tags;
    while (at + 15 <= b.size()) {
        const uint32_t previousSize = (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
        EXPECT_EQ(previousSize, previous);
        const uint32_t size = (b[at + 5] << 16) | (b[at + 6] << 8) | b[at + 7];
        const uint32_t time = (b[at + 11] << 24) | (b[at + 8] << 16) | (b[at + 9] << 8) | b[at + 10];
        tags.emplace_back(b[at + 4], time);
        previous = size + 11;
        at += 15 + size;
    }
    EXPECT_EQ(at, b.size());
    const std::vector<std::pair<int, uint32_t>> expected = {{18, 0}, {9, 0}, {8, 0}, {9, 40}, {9, (1u << 24) + 5}};
    EXPECT_EQ(tags, expected);
}

TEST(TsMuxerTest, TablesNameTheStreamsAndCarryGoodCrcs) {
    struct Case {
        bool video, audio;
        uint16_t pcrPid;
        std::vector<uint8_t> streams;  // stream entries of the PMT
    } cases[] = {
        {true, true, 0x100, {0x1B, 0xE1, 0x00, 0xF0, 0x00, 0x0F, 0xE1, 0x01, 0xF0, 0x00}},
        {false, true, 0x101, {0x0F, 0xE1, 0x01, 0xF0, 0x00}},
    };
    for (const Case& c : cases) {
        CaptureBuffer out;
        TsMuxer muxer(&out);
        const auto video = Video("avc1");
        const auto audio = Audio();
        ASSERT_TRUE(muxer.SetStreams(c.video ? &video : nullptr, c.audio ? &audio : nullptr));
        const auto bytes = out.Bytes();
        const auto packets = Split(bytes);
        ASSERT_EQ(packets.size(), 2u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 17),
                  (std::vector<uint8_t>{0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                                        0x00, 0x01, 0xF0, 0x00}));
        EXPECT_EQ(SectionCrc(bytes.data() + 5, 16), 0u);
        const uint8_t* pmt = packets[1].p;
        EXPECT_EQ(packets[1].Pid(), 0x1000);
        const size_t sectionLength = pmt[7];
        EXPECT_EQ(sectionLength, 13 + c.streams.size());
        EXPECT_EQ(((pmt[13] & 0x1F) << 8) | pmt[14], c.pcrPid);
        EXPECT_EQ(std::vector<uint8_t>(pmt + 17, pmt + 17 + c.streams.size()), c.streams);
        EXPECT_EQ(SectionCrc(pmt + 5, sectionLength + 3), 0u);
        EXPECT_EQ(muxer.PcrPid(), c.pcrPid);
    }
}

TEST(TsMuxerTest, UnsupportedOrMissingCodecsWriteNothing) {
    const auto vp6 = Video("VP6");
    const auto avc = Video("avc1");
    AacAudioConfig mp3;
    mp3.codecName = "MP3";
    struct Case {
        const VideoCodecConfig* video;
        const AacAudioConfig* audio;
    } cases[] = {{nullptr, nullptr}, {&vp6, nullptr}, {&avc, &mp3}, {nullptr, &mp3}};
    for (const Case& c : cases) {
        CaptureBuffer out;
        TsMuxer muxer(&out);
        EXPECT_FALSE(muxer.SetStreams(c.video, c.audio));
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(TsMuxerTest, PesPacketsFillExactlyWithStuffingAndCounters) {
    CaptureBuffer out;
    TsMuxer muxer(&out);
    std::vector<uint8_t> small(100, 0x11), medium(340, 0x22);
    muxer.WriteVideoFrame(9, {1, 0, small.size(), small.data()});
    muxer.WriteVideoFrame(49, {0, 40, medium.size(), medium.data()});
    const auto bytes = out.Bytes();
    const auto packets = Split(bytes);
    ASSERT_EQ(packets.size(), 4u);
    // 100 bytes: the adaptation field takes the 57 spare bytes as stuffing.
    EXPECT_EQ(packets[0].AdaptationLength(), 64);
    EXPECT_TRUE(packets[0].HasPcr());
    EXPECT_EQ(packets[0].PcrBase(), 810u);  // 9 ms
    const uint8_t* pes = packets[0].p + packets[0].PayloadOffset();
    EXPECT_EQ(ReadTimestamp(pes + 9), 810u);
    EXPECT_EQ(ReadTimestamp(pes + 14), 810u);
    EXPECT_EQ((pes[4] << 8) | pes[5], 113);
    // 340 bytes: 157, then 182 with a one-byte field, then the last byte.
    EXPECT_EQ(packets[1].AdaptationLength(), 7);
    EXPECT_EQ(packets[2].AdaptationLength(), 1);
    EXPECT_FALSE(packets[2].UnitStart());
    EXPECT_EQ(packets[3].AdaptationLength(), 182);
    EXPECT_EQ(packets[3].p[187], 0x22);
    const uint8_t* second = packets[1].p + packets[1].PayloadOffset();
    EXPECT_EQ(ReadTimestamp(second + 14), 4410u);
    EXPECT_EQ(ReadTimestamp(second + 9), 4410u + 3600u);
    for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(packets[i].Counter(), i);
    EXPECT_EQ(out.syncs, 2);
    EXPECT_EQ(muxer.PacketCount(), 4u);
}

// Milliseconds map onto the 90 kHz clock exactly: a frame one tick early
// falls into the previous frame's slot for a reader that rounds down to the
// frame rate (ffmpeg: "non monotonically increasing dts").
TEST(TsMuxerTest, TimesLandExactlyOnTheNinetyKilohertzClock) {
    struct Case {
        bool video;
        uint32_t milliseconds;
        int32_t composition;      // milliseconds
        double audioStartOffset;  // seconds
        uint64_t pts, dts;
    };
    const uint64_t wrap = uint64_t{1} << 33;
    const Case cases[] = {
        {true, 1400, 0, 0, 126000, 126000},  // 1.4 s as a double times 90000 is 125999.99...
        {true, 2280, 80, 0, 212400, 205200},
        {true, 5600, -40, 0, 504000, 504000},  // a negative composition time adds nothing
        {true, 0xFFFFFFFFu, 0, 0, (uint64_t{0xFFFFFFFFu} * 90) % wrap, (uint64_t{0xFFFFFFFFu} * 90) % wrap},
        {false, 2760, 0, 0, 248400, 248400},
        {false, 1400, 0, 0.5, 171000, 171000},
        {false, 0, 0, -0.5, 0, 0},  // before the clock's start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.video ? "video " : "audio ") << c.milliseconds << " ms");
        CaptureBuffer out;
        TsMuxer muxer(&out);
        auto audio = Audio();
        audio.startOffset = c.audioStartOffset;
        muxer.SetStreams(nullptr, &audio);
        out.str("");
        std::vector<uint8_t> frame(100, 0x55);
        if (c.video) {
            muxer.WriteVideoFrame(c.milliseconds, {1, c.composition, frame.size(), frame.data()});
        } else {
            muxer.WriteAudioFrame(c.milliseconds, {1, 0, frame.size(), frame.data()});
        }
        const auto bytes = out.Bytes();
        const auto packets = Split(bytes);
        ASSERT_EQ(packets.size(), 1u);
        const uint8_t* pes = packets[0].p + packets[0].PayloadOffset();
        EXPECT_EQ(ReadTimestamp(pes + 9), c.pts);
        EXPECT_EQ(ReadTimestamp(pes + 14), c.dts);
    }
}

TEST(TsMuxerTest, VideoPesTooLongForItsLengthFieldIsWrittenUnbounded) {
    CaptureBuffer out;
    TsMuxer muxer(&out);
    for (size_t size : {size_t{65522}, size_t{65523}, size_t{200000}}) {
        std::vector<uint8_t> frame(size, 0x33);
        out.str("");
        muxer.WriteVideoFrame(0, {1, 0, frame.size(), frame.data()});
        const auto bytes = out.Bytes();
        const auto packets = Split(bytes);
        const uint8_t* pes = packets[0].p + packets[0].PayloadOffset();
        const size_t field = (pes[4] << 8) | pes[5];
        EXPECT_EQ(field, size + 13 > 0xFFFF ? 0 : size + 13) << size;
        size_t carried = 0;
        for (const Packet& packet : packets) carried += 188 - packet.PayloadOffset();
        EXPECT_EQ(carried, size + 19);
    }
}

TEST(TsMuxerTest, AudioOnlyStreamCarriesItsClockOnTheAudioPid) {
    CaptureBuffer out;
    TsMuxer muxer(&out);
    auto audio = Audio();
    audio.startOffset = 0.5;
    ASSERT_TRUE(muxer.SetStreams(nullptr, &audio));
    std::vector<uint8_t> frame(100, 0x44);
    muxer.WriteAudioFrame(1000, {1, 0, frame.size(), frame.data()});
    const auto bytes = out.Bytes();
    const auto packets = Split(bytes);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[2].Pid(), 0x101);
    EXPECT_TRUE(packets[2].HasPcr());
    EXPECT_EQ(packets[2].PcrBase(), 135000u);
    EXPECT_EQ(packets[2].AdaptationLength(), 64);

    // With video the clock stays on the video PID and audio carries none.
    CaptureBuffer both;
    TsMuxer withVideo(&both);
    const auto video = Video("avc1");
    ASSERT_TRUE(withVideo.SetStreams(&video, &audio));
    withVideo.WriteAudioFrame(1000, {1, 0, frame.size(), frame.data()});
    const auto mixedBytes = both.Bytes();
    const auto mixed = Split(mixedBytes);
    EXPECT_FALSE(mixed[2].HasPcr());
    EXPECT_EQ(mixed[2].p[5], 0x40);
}
