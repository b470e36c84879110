#include "engine/tools/mp4tool/FileHandler.h"

#include <gtest/gtest.h>

#include "TsBuilder.h"
#include "tests/engine/core/supernode/EngineTestLog.h"

namespace tools::mp4tool {
namespace {

using mp4tooltest::adtsFrame;
using mp4tooltest::annexB;
using mp4tooltest::slice;
using mp4tooltest::TsBuilder;

const std::string kSps = std::string("\x67\x64\x00\x1E\xAC\xD9\x40\xA0", 8);
const std::string kPps = std::string("\x68\xEB\xE3\xCB", 4);
const std::string kAud = std::string("\x09\xF0", 2);
const std::string kSei = std::string("\x06\x05\x01\x80", 4);

// A NAL unit as it lands in a sample: 4-byte length, then the unit. A unit
// followed by a 4-byte start code keeps that code's leading zero.
std::string unit(const std::string& nalu, bool trailingZero = true) {
    std::string data = trailingZero ? nalu + std::string(1, '\0') : nalu;
    std::string out(4, '\0');
    out[2] = static_cast<char>(data.size() >> 8);
    out[3] = static_cast<char>(data.size());
    return out + data;
}

std::string raw(size_t size, char fill) { return std::string(size, fill); }

class FileHandlerTest : public ::testing::Test {
protected:
    bool parse(const std::string& ts) {
        data.storage = ts;
        data.length = data.limit = ts.size();
        return handler.parse(data);
    }

    TsBuilder tables() {
        TsBuilder ts;
        ts.pat().pmt();
        return ts;
    }

    ByteArray data;
    FileHandler handler;
};

TEST_F(FileHandlerTest, SplitsTracksIntoSamplesWithTheirTimes) {
    TsBuilder ts = tables();
    ts.video(1000, annexB({kAud, kSps, kPps, slice(5, true)}));
    ts.audio(1000, adtsFrame(raw(100, 'a')) + adtsFrame(raw(120, 'b')));
    ts.pes(TsBuilder::kVideoPid, 0xE0, 1080, annexB({kAud, slice(1, true)}), 1040);  // DTS 1040 decides
    ASSERT_TRUE(parse(ts.bytes()));

    const Track& video = handler.video.track();
    ASSERT_EQ(video.samples.size(), 2u);
    EXPECT_TRUE(video.samples[0].key);
    EXPECT_EQ(video.samples[0].timestamp, 1000);
    EXPECT_EQ(video.samples[0].data, unit(kAud) + unit(slice(5, true)));
    EXPECT_FALSE(video.samples[1].key);
    EXPECT_EQ(video.samples[1].timestamp, 1040);
    EXPECT_EQ(video.samples[1].data, unit(kAud) + unit(slice(1, true), false));
    // Trailing zeros of the 4-byte start codes stay with each parameter set.
    std::string sps = kSps + '\0';
    std::string pps = kPps + '\0';
    std::string record = std::string("\x01\x64\x00\x1E\xFF\xE1\x00", 7) + char(sps.size()) + sps +
                         std::string("\x01\x00", 2) + char(pps.size()) + pps;
    EXPECT_EQ(video.config.bytes(), record);
    EXPECT_EQ(video.info.duration, 40);

    const Track& audio = handler.audio.track();
    ASSERT_EQ(audio.samples.size(), 2u);
    EXPECT_EQ(audio.samples[0].data, raw(100, 'a'));
    EXPECT_EQ(audio.samples[1].data, raw(120, 'b'));
    EXPECT_EQ(audio.samples[0].timestamp, 1000);
    EXPECT_EQ(audio.samples[1].timestamp, 1023);  // 1024 samples at 44100 Hz: 23 ms
    EXPECT_EQ(audio.config.bytes(), std::string("\x12\x10", 2));
    EXPECT_EQ(audio.info.timescale, 44100);
    EXPECT_EQ(audio.info.channels, 2);
}

TEST_F(FileHandlerTest, AdtsCrcIsKeptOutOfTheFrame) {
    // The second header ends exactly at the first TS packet's end, so its CRC
    // arrives in the next packet: 14 header bytes + 163 + 7 = 184.
    std::string first = adtsFrame(raw(154, 'a'), 4, 2, true);  // 9 + 154 = 163
    std::string second = adtsFrame(raw(300, 'b'), 4, 2, true);
    std::string third = adtsFrame(raw(50, 'c'), 4, 2, false);
    TsBuilder ts = tables();
    ts.audio(0, first + second + third);
    ts.video(0, annexB({slice(5, true)}));
    ASSERT_TRUE(parse(ts.bytes()));
    ASSERT_EQ(handler.audio.track().samples.size(), 3u);
    EXPECT_EQ(handler.audio.track().samples[0].data, raw(154, 'a'));
    EXPECT_EQ(handler.audio.track().samples[1].data, raw(300, 'b'));
    EXPECT_EQ(handler.audio.track().samples[2].data, raw(50, 'c'));
}

TEST_F(FileHandlerTest, AdtsFrameRunsOnAcrossPesPackets) {
    std::string second = adtsFrame(raw(400, 'b'));
    TsBuilder ts = tables();
    ts.audio(2000, adtsFrame(raw(10, 'a')) + second.substr(0, 200));
    ts.audio(2046, second.substr(200) + adtsFrame(raw(20, 'c')));
    ts.video(2000, annexB({slice(5, true)}));
    ASSERT_TRUE(parse(ts.bytes()));
    const auto& samples = handler.audio.track().samples;
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[1].data, raw(400, 'b'));
    EXPECT_EQ(samples[1].timestamp, 2023);
    EXPECT_EQ(samples[2].timestamp, 2046);  // the new PES time applies to the next frame
}

TEST_F(FileHandlerTest, AdtsFrameTooShortForItsHeaderIsDropped) {
    std::string damaged = adtsFrame(raw(10, 'x'));
    damaged[4] = 0;  // frame length 0..7: no raw data
    damaged[5] = static_cast<char>((5 << 5) | 0x1F);
    TsBuilder ts = tables();
    ts.audio(0, damaged + adtsFrame(raw(30, 'g')));
    ts.video(0, annexB({slice(5, true)}));
    supernodetest::EngineLogLines lines;
    ASSERT_TRUE(parse(ts.bytes()));
    ASSERT_EQ(handler.audio.track().samples.size(), 1u);
    EXPECT_EQ(handler.audio.track().samples[0].data, raw(30, 'g'));
    const std::string line = lines.Find("ADTS frame");
    EXPECT_EQ(line.rfind("tools::mp4tool::Audio(", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.find(")::") + 3), "ADTS frame length 5 leaves no data after its 7-byte header");
}

TEST_F(FileHandlerTest, AudioConfigurationFollowsTheFirstHeader) {
    struct Case {
        int frequencyIndex;
        int channels;
        std::string config;
        int rate;
        int frameDuration;
    };
    const Case cases[] = {
        {4, 2, std::string("\x12\x10", 2), 44100, 23},
        {3, 1, std::string("\x11\x88", 2), 48000, 21},
        {7, 2, std::string("\x13\x90\x56\xE5\xA5\x48\x80", 7), 22050, 46},  // HE-AAC v2 signalling
        {13, 2, std::string("\x16\x90", 2), 44100, 23},                     // past the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequencyIndex);
        FileHandler fresh;
        TsBuilder ts = tables();
        ts.audio(0, adtsFrame(raw(10, 'a'), c.frequencyIndex, c.channels) + adtsFrame(raw(10, 'b'), 4, 2));
        ByteArray bytes;
        bytes.storage = ts.bytes();
        bytes.length = bytes.limit = ts.bytes().size();
        ASSERT_TRUE(fresh.parse(bytes));
        EXPECT_EQ(fresh.audio.track().config.bytes(), c.config);
        EXPECT_EQ(fresh.audio.track().info.timescale, c.rate);
        EXPECT_EQ(fresh.audio.track().info.channels, c.channels);
        EXPECT_EQ(fresh.audio.track().info.sampleSize, 16);
        EXPECT_EQ(fresh.audio.track().samples.at(1).timestamp, c.frameDuration);
    }
}

TEST_F(FileHandlerTest, PicturesWithoutDelimitersBecomeOneSampleEach) {
    TsBuilder ts = tables();
    ts.video(0, annexB({kSps, kPps, kSei, slice(5, true)}));
    ts.video(40, annexB({slice(1, true, "p1-top"), slice(1, false, "p1-bottom")}));
    ts.video(80, annexB({kSei, slice(1, true, "p2")}));
    ts.video(120, annexB({slice(1, true, "p3")}));
    ts.audio(0, adtsFrame(raw(10, 'a')));
    ASSERT_TRUE(parse(ts.bytes()));
    const auto& samples = handler.video.track().samples;
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[0].data, unit(kSei) + unit(slice(5, true)));
    EXPECT_TRUE(samples[0].key);
    EXPECT_EQ(samples[1].data, unit(slice(1, true, "p1-top")) + unit(slice(1, false, "p1-bottom")));
    EXPECT_FALSE(samples[1].key);
    EXPECT_EQ(samples[2].data, unit(kSei) + unit(slice(1, true, "p2")));
    EXPECT_EQ(samples[3].data, unit(slice(1, true, "p3"), false));
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i].timestamp, 40 * int64_t(i));
    EXPECT_EQ(handler.video.track().info.duration, 120);
    EXPECT_FALSE(handler.video.track().config.bytes().empty());
}

TEST_F(FileHandlerTest, DelimitedPicturesOfSeveralSlicesStayWhole) {
    TsBuilder ts = tables();
    ts.video(0, annexB({kAud, kSps, kPps, slice(5, true, "i-top"), slice(5, false, "i-bottom")}));
    ts.video(40, annexB({kAud, slice(1, true, "p-top"), slice(1, false, "p-bottom")}));
    ASSERT_TRUE(parse(ts.bytes()));
    const auto& samples = handler.video.track().samples;
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].data, unit(kAud) + unit(slice(5, true, "i-top")) + unit(slice(5, false, "i-bottom")));
    EXPECT_EQ(samples[1].timestamp, 40);
}

TEST_F(FileHandlerTest, ParameterSetsFromDifferentPacketsBuildNoConfiguration) {
    TsBuilder ts = tables();
    ts.video(0, annexB({kAud, kSps, slice(5, true)}));
    ts.video(40, annexB({kAud, kPps, slice(1, true)}));
    ASSERT_TRUE(parse(ts.bytes()));
    EXPECT_TRUE(handler.video.track().config.bytes().empty());
    EXPECT_EQ(handler.video.track().samples.size(), 2u);
}

TEST_F(FileHandlerTest, PesHeadersAreCheckedPerTrack) {
    struct Case {
        const char* name;
        uint16_t pid;
        std::string pes;
        bool accepted;
        const char* error;
    };
    std::string frame = adtsFrame(raw(10, 'a'));
    std::string noPts = TsBuilder::pesHeader(0xC0, 0, std::nullopt);
    noPts[7] = 0;
    noPts[8] = 0;
    noPts.resize(9);
    std::string longHeader = TsBuilder::pesHeader(0xE0, 0, std::nullopt);
    longHeader[8] = static_cast<char>(200);
    std::string shortForDts = TsBuilder::pesHeader(0xE0, 0, std::nullopt);
    shortForDts[7] = static_cast<char>(0xC0);
    const Case cases[] = {
        {"audio 0xD0", TsBuilder::kAudioPid, TsBuilder::pesHeader(0xD0, 0, std::nullopt) + frame, true, ""},
        {"audio with DTS", TsBuilder::kAudioPid, TsBuilder::pesHeader(0xC0, 0, 0) + frame, true, ""},
        {"audio 0xC1", TsBuilder::kAudioPid, TsBuilder::pesHeader(0xC1, 0, std::nullopt) + frame, false,
         "audio PES start code not found"},
        {"audio without PTS", TsBuilder::kAudioPid, noPts + frame, false, "audio PES packet without PTS"},
        {"video 0xE1", TsBuilder::kVideoPid, TsBuilder::pesHeader(0xE1, 0, std::nullopt), false,
         "video PES start code not found"},
        {"video header past packet", TsBuilder::kVideoPid, longHeader, false,
         "video PES header length 200 passes the packet end"},
        {"video DTS without room", TsBuilder::kVideoPid, shortForDts + annexB({slice(5, true)}), false,
         "video PES header length 5 cannot hold its time stamps"},
        {"video cut short", TsBuilder::kVideoPid, std::string("\x00\x00\x01\xE0\x00", 5), false,
         "video PES header cut off by the packet end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileHandler fresh;
        TsBuilder ts = tables();
        ts.packet(c.pid, true, c.pes);
        ByteArray bytes;
        bytes.storage = ts.bytes();
        bytes.length = bytes.limit = ts.bytes().size();
        EXPECT_EQ(fresh.parse(bytes), c.accepted);
        EXPECT_EQ(fresh.error, c.error);
    }
}

TEST_F(FileHandlerTest, StrayBytesAndATrailingPartialPacketArePassedOver) {
    TsBuilder ts;
    ts.raw("garbage\x01\x02").pat().raw("xx").pmt();
    ts.video(0, annexB({kAud, slice(5, true)}));
    ts.raw(std::string(3, '\0'));
    ts.audio(0, adtsFrame(raw(10, 'a')));
    std::string bytes = ts.bytes();
    bytes += std::string("\x47\x41\x01\x10", 4) + std::string(100, 'z');  // cut-off packet
    ASSERT_TRUE(parse(bytes));
    EXPECT_EQ(handler.video.track().samples.size(), 1u);
    EXPECT_EQ(handler.audio.track().samples.size(), 1u);
}

TEST_F(FileHandlerTest, TablesTakeTheLastProgramAndStreamOfEachType) {
    TsBuilder ts;
    ts.pat({0x20, 0x30, 0x40});
    ASSERT_TRUE(parse(ts.bytes()));
    EXPECT_EQ(handler.pmtPid, 0x40u);

    FileHandler again;
    TsBuilder second;
    second.pat().pmt(0x201, 0x301);
    ByteArray bytes;
    bytes.storage = second.bytes();
    bytes.length = bytes.limit = bytes.storage.size();
    ASSERT_TRUE(again.parse(bytes));
    EXPECT_EQ(again.audioPid, 0x201u);
    EXPECT_EQ(again.videoPid, 0x301u);
}

TEST_F(FileHandlerTest, TableEntriesPastThePacketAreNotRead) {
    // A PAT whose section claims 1000 bytes: only the entries inside the packet count.
    std::string section = {
        0x00, 0x00, static_cast<char>(0xB3), static_cast<char>(0xE8), 0x00, 0x01, static_cast<char>(0xC1), 0x00, 0x00};
    for (int i = 0; i < 40; ++i) section += {0x00, 0x01, static_cast<char>(0xE0), 0x50};
    TsBuilder ts;
    ts.packet(0, true, section);
    ts.packet(0x1FFF, false, std::string(184, '\x11'));  // would read as PID 0x1111
    ASSERT_TRUE(parse(ts.bytes()));
    EXPECT_EQ(handler.pmtPid, 0x50u);
}

}  // namespace
}  // namespace tools::mp4tool
