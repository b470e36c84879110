#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/media/lib/AVCDecoderConfigurationRecord.h"
#include "engine/core/media/lib/AacAudioConfig.h"
#include "engine/core/media/lib/Adts.h"
#include "engine/core/media/lib/NalUnitReader.h"
#include "tests/engine/core/supernode/EngineTestLog.h"

using namespace core::media::lib;

namespace {

std::vector<uint8_t> AdtsBytes(uint32_t objectType, uint32_t sampling, uint32_t channels, size_t payload) {
    AacAudioConfig config;
    config.objectType = objectType;
    config.sampling = sampling;
    config.channels = channels;
    std::vector<uint8_t> out(adts::kHeaderSize);
    EXPECT_TRUE(adts::Write(adts::Init(config, payload), out.data(), out.size()));
    return out;
}

// Profile 66 (or the given one), one SPS and one PPS.
std::vector<uint8_t> AvcRecord(uint8_t profile) {
    return {1, profile, 0x00, 0x1E, 0xFF, 0xE1, 0x00, 0x04, 0x67, 0x42, 0x00, 0x1E, 0x01, 0x00, 0x02, 0x68, 0xCE};
}

}  // namespace

TEST(MediaLibTest, AdtsHeadersMatchKnownFrames) {
    supernodetest::QuietEngineLog log;
    struct Case {
        uint32_t objectType, sampling, channels;
        size_t payload;
        std::vector<uint8_t> expected;
    } cases[] = {
        {2, 4, 2, 371, {0xFF, 0xF1, 0x50, 0x80, 0x2F, 0x5F, 0xFC}},
        {2, 4, 2, 100, {0xFF, 0xF1, 0x50, 0x80, 0x0D, 0x7F, 0xFC}},
        {0, 44100, 2, 100, {0xFF, 0xF1, 0x50, 0x80, 0x0D, 0x7F, 0xFC}},  // unset type is LC, rate by value
        {2, 3, 1, 0, {0xFF, 0xF1, 0x4C, 0x40, 0x00, 0xFF, 0xFC}},
    };
    for (const Case& c : cases) EXPECT_EQ(AdtsBytes(c.objectType, c.sampling, c.channels, c.payload), c.expected);

    // A rate outside the table is written as index 15.
    EXPECT_EQ((AdtsBytes(2, 44101, 2, 10)[2] >> 2) & 0x0F, 15);
    uint8_t shortBuffer[6] = {};
    EXPECT_FALSE(adts::Write(adts::Init(AacAudioConfig(), 10), shortBuffer, sizeof(shortBuffer)));
}

TEST(MediaLibTest, SampleRateAndChannelsOfTheAudioDescription) {
    struct Case {
        uint32_t sampling, rate;
    } rates[] = {{4, 44100}, {12, 7350}, {13, 0}, {16, 0}, {22050, 22050}};
    for (const auto& c : rates) {
        AacAudioConfig config;
        config.sampling = c.sampling;
        EXPECT_EQ(config.GetSampleRate(), c.rate) << c.sampling;
    }
    struct {
        uint32_t channels, count;
    } counts[] = {{2, 2}, {6, 6}, {7, 8}, {9, 0}};
    for (const auto& c : counts) {
        AacAudioConfig config;
        config.channels = c.channels;
        EXPECT_EQ(config.GetChannelCount(), c.count);
    }
    AacAudioConfig parsed;
    const uint8_t lc[] = {0x12, 0x10};
    ASSERT_TRUE(parsed.ParseRaw(lc, sizeof(lc)));
    EXPECT_EQ(parsed.objectType, 2u);
    EXPECT_EQ(parsed.GetSampleRate(), 44100u);
}

TEST(MediaLibTest, AvcRecordGivesAnnexBAndSprop) {
    supernodetest::QuietEngineLog log;
    const auto bytes = AvcRecord(66);
    h264::AVCDecoderConfigurationRecord record;
    ByteReader reader(bytes.data(), bytes.size());
    ASSERT_TRUE(record.Parse(reader));
    std::string annexB;
    record.ToAnnexB(annexB);
    EXPECT_EQ(annexB, std::string("\0\0\0\x01\x67\x42\x00\x1E\0\0\0\x01\x68\xCE", 14));
    std::string sprop;
    record.ToSpropParameterSets(sprop);
    EXPECT_EQ(sprop, "Z0IAHg==,aM4=");
    EXPECT_EQ(record.lengthSizeMinusOne, 3);

    // A high-profile record that ends right after its PPS list still parses.
    const auto high = AvcRecord(100);
    h264::AVCDecoderConfigurationRecord highRecord;
    ByteReader highReader(high.data(), high.size());
    EXPECT_TRUE(highRecord.Parse(highReader));
}

TEST(MediaLibTest, AvcRecordRefusesBadAndTruncatedInput) {
    supernodetest::QuietEngineLog log;
    auto wrongVersion = AvcRecord(66);
    wrongVersion[0] = 0;
    auto clearReserved = AvcRecord(66);
    clearReserved[4] = 0x03;
    for (const auto& bytes : {wrongVersion, clearReserved}) {
        h264::AVCDecoderConfigurationRecord record;
        ByteReader reader(bytes.data(), bytes.size());
        EXPECT_FALSE(record.Parse(reader));
        EXPECT_FALSE(record.parsed);
    }
    // Every cut of a valid record is refused without reading past its end
    // (the copy is exactly as long as the cut, so a sanitizer sees overruns).
    const auto full = AvcRecord(66);
    for (size_t cut = 0; cut < full.size(); ++cut) {
        std::vector<uint8_t> part(full.begin(), full.begin() + cut);
        h264::AVCDecoderConfigurationRecord record;
        ByteReader reader(part.data(), part.size());
        EXPECT_FALSE(record.Parse(reader)) << cut;
    }
}

TEST(MediaLibTest, NalReaderWalksUnitsAndStopsAtATruncatedOne) {
    const std::vector<uint8_t> data = {0, 0, 0, 2, 0x65, 0xAA, 0, 0, 0, 1, 0x41, 0, 0, 0, 9, 0x41};
    NalUnitReader reader(data.data(), data.size(), 4);
    std::vector<size_t> lengths;
    for (reader.Next(); reader.valid; reader.Next()) lengths.push_back(reader.unitLength);
    EXPECT_EQ(lengths, (std::vector<size_t>{2, 1}));
}
