#include "engine/tools/mp4tool/Mp4Handler.h"

#include "engine/tools/mp4tool/Audio.h"
#include "engine/tools/mp4tool/Video.h"

#include <gtest/gtest.h>

#include "Mp4Layout.h"
#include "tests/support/TestSupport.h"

namespace tools::mp4tool {
namespace {

using mp4tooltest::Box;
using mp4tooltest::childrenOf;
using mp4tooltest::findBox;
using mp4tooltest::u32At;

// A parsed video track of count samples, 40 ms apart, every keyEvery-th a key.
Track videoTrack(int count, int keyEvery, size_t sampleSize) {
    Track video{{}, Video::defaultInfo(), {}};
    for (int i = 0; i < count; ++i) {
        MediaTag sample;
        sample.present = true;
        sample.key = i % keyEvery == 0;
        sample.timestamp = 40 * i;
        sample.data = std::string(sampleSize, static_cast<char>('A' + i % 26));
        video.samples.push_back(sample);
    }
    video.info.present = true;
    video.info.duration = 40.0 * (count - 1);
    return video;
}

// A parsed AAC track at 44100 Hz whose samples hold totalBytes together.
Track audioTrack(int count, size_t totalBytes) {
    Track audio{{}, Audio::defaultInfo(), {}};
    for (int i = 0; i < count; ++i) {
        MediaTag sample;
        sample.present = true;
        sample.timestamp = 23 * i;
        size_t size = totalBytes / count + (i == 0 ? totalBytes % count : 0);
        sample.data = std::string(size, static_cast<char>('a' + i % 26));
        audio.samples.push_back(sample);
    }
    audio.info.present = true;
    audio.info.channels = 2;
    audio.info.sampleSize = 16;
    return audio;
}

std::string probeStreams(const std::string& mp4) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "out.mp4", mp4);
    std::string output;
    testsupport::runCommand("ffprobe -v error -show_entries stream=codec_name,nb_frames,width,height -of csv=p=0 '" +
                                (dir / "out.mp4").string() + "'",
                            &output);
    return output;
}

// The top-level boxes must tile the file exactly, and each chunk offset must
// point at its track's first sample.
void expectConsistentLayout(const std::string& file, const Mp4Handler& writer) {
    std::vector<Box> top = childrenOf(file, 0, file.size());
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].type + top[1].type + top[2].type + top[3].type, "ftypmoovfreemdat");
    EXPECT_EQ(top[3].offset + top[3].size, file.size());
    EXPECT_EQ(top[3].offset, static_cast<size_t>(writer.headerSize() - 8));
    Box videoStco = findBox(file, {"moov", "trak#1", "mdia", "minf", "stbl", "stco"});
    Box audioStco = findBox(file, {"moov", "trak#2", "mdia", "minf", "stbl", "stco"});
    ASSERT_TRUE(videoStco.found && audioStco.found);
    const std::string& firstVideo = writer.videoTrack().samples.front().data;
    const std::string& firstAudio = writer.audioTrack().samples.front().data;
    EXPECT_EQ(file.substr(u32At(file, videoStco.offset + 16), firstVideo.size()), firstVideo);
    EXPECT_EQ(file.substr(u32At(file, audioStco.offset + 16), firstAudio.size()), firstAudio);
}

TEST(Mp4Handler, LaysOutAnOrdinarySegment) {
    Track video = videoTrack(250, 10, 700);
    Track audio = audioTrack(431, 160000);
    MediaInfo hint;
    hint.duration = 10000;
    Mp4Handler writer;
    std::string file;
    ASSERT_TRUE(writer.writeMp4(hint, audio, video, file));

    EXPECT_EQ(writer.headerSize(), 6464);
    EXPECT_EQ(file.size(), 6464u + 250 * 700 + 160000);
    expectConsistentLayout(file, writer);
    Box moov = findBox(file, {"moov"});
    EXPECT_EQ(moov.offset, 20u);
    EXPECT_EQ(moov.size, 1011u + 41 + 2 + 100 + 2724);

    Box mvhd = findBox(file, {"moov", "mvhd"});
    EXPECT_EQ(u32At(file, mvhd.offset + 20), 1000u);   // timescale
    EXPECT_EQ(u32At(file, mvhd.offset + 24), 10000u);  // duration
    Box videoStts = findBox(file, {"moov", "trak#1", "mdia", "minf", "stbl", "stts"});
    EXPECT_EQ(u32At(file, videoStts.offset + 16), 250u);
    EXPECT_EQ(u32At(file, videoStts.offset + 20), 40u);
    Box audioMdhd = findBox(file, {"moov", "trak#2", "mdia", "mdhd"});
    EXPECT_EQ(u32At(file, audioMdhd.offset + 20), 44100u);
    EXPECT_EQ(u32At(file, audioMdhd.offset + 24), 441344u);
    Box audioStts = findBox(file, {"moov", "trak#2", "mdia", "minf", "stbl", "stts"});
    EXPECT_EQ(u32At(file, audioStts.offset + 20), 1024u);
    Box audioTkhd = findBox(file, {"moov", "trak#2", "tkhd"});
    EXPECT_EQ(u32At(file, audioTkhd.offset + 28), 10007u);  // 441344 units in ms, truncated

    Box stss = findBox(file, {"moov", "trak#1", "mdia", "minf", "stbl", "stss"});
    ASSERT_EQ(u32At(file, stss.offset + 12), 25u);
    EXPECT_EQ(u32At(file, stss.offset + 16), 1u);
    EXPECT_EQ(u32At(file, stss.offset + 20), 11u);
    EXPECT_EQ(u32At(file, stss.offset + 16 + 4 * 24), 241u);

    // Inside stsd: the sample entry follows 8 bytes of version and count.
    Box videoStsd = findBox(file, {"moov", "trak#1", "mdia", "minf", "stbl", "stsd"});
    size_t avcC = videoStsd.offset + 16 + 86;
    EXPECT_EQ(file.substr(avcC + 4, 4), "avcC");
    EXPECT_EQ(u32At(file, avcC), 8u + 41);
    EXPECT_EQ(file.substr(avcC + 8, 8), std::string("\x01\x42\xC0\x15\xFF\xE1\x00\x1A", 8));
    Box audioStsd = findBox(file, {"moov", "trak#2", "mdia", "minf", "stbl", "stsd"});
    size_t esds = audioStsd.offset + 16 + 36;
    EXPECT_EQ(file.substr(esds + 4, 4), "esds");
    EXPECT_EQ(u32At(file, esds + 12 + 5 + 7), 127900u);   // maximum bit rate
    EXPECT_EQ(u32At(file, esds + 12 + 5 + 11), 127900u);  // average bit rate
    EXPECT_EQ(file.substr(esds + 12 + 5 + 15, 4), std::string("\x05\x02\x12\x10", 4));

    EXPECT_EQ(writer.videoTrack().samples.back().number, 250u);
    EXPECT_EQ(writer.audioTrack().samples.back().offset,
              static_cast<int64_t>(file.size() - writer.audioTrack().samples.back().size));
    EXPECT_EQ(probeStreams(file), "h264,480,272,250\naac,431\n");
}

TEST(Mp4Handler, StreamValuesStandWhenTheHintIsEmpty) {
    Track video = videoTrack(10, 5, 50);
    video.info.width = 640;
    video.info.height = 360;
    Track audio = audioTrack(20, 2000);
    Mp4Handler writer;
    std::string file;
    ASSERT_TRUE(writer.writeMp4(MediaInfo(), audio, video, file));
    Box tkhd = findBox(file, {"moov", "trak#1", "tkhd"});
    EXPECT_EQ(u32At(file, tkhd.offset + 84), 640u << 16);
    EXPECT_EQ(u32At(file, tkhd.offset + 88), 360u << 16);
    EXPECT_EQ(u32At(file, tkhd.offset + 28), 360u);  // 9 intervals of 40 ms
    Box audioMdhd = findBox(file, {"moov", "trak#2", "mdia", "mdhd"});
    EXPECT_EQ(u32At(file, audioMdhd.offset + 24), 20u * 794);  // ceil(360 ms at 44100 Hz / 20)
}

TEST(Mp4Handler, RefusesASegmentWithATrackMissing) {
    std::string file = "untouched";
    Mp4Handler writer;
    EXPECT_FALSE(writer.writeMp4(MediaInfo(), audioTrack(5, 100), Track(), file));
    EXPECT_EQ(writer.error(), "no video samples");
    EXPECT_FALSE(writer.writeMp4(MediaInfo(), Track(), videoTrack(5, 1, 10), file));
    EXPECT_EQ(writer.error(), "no audio samples");
    EXPECT_EQ(file, "untouched");
}

// Ten key samples and one audio sample need more table room than the 8 bytes
// per sample that the header area reserves.
TEST(Mp4Handler, HeaderAreaGrowsWhenTheTablesNeedMoreRoom) {
    Track video = videoTrack(10, 1, 30);
    Track audio = audioTrack(1, 40);
    audio.config.putBytes(std::string("\x13\x90\x56\xE5\xA5\x48\x80", 7).data(), 7);
    MediaInfo hint;
    hint.duration = 400;
    Mp4Handler writer;
    std::string file;
    ASSERT_TRUE(writer.writeMp4(hint, audio, video, file));
    uint32_t moovSize = 1011 + 41 + 7 + 40 + 44;
    EXPECT_EQ(findBox(file, {"moov"}).size, moovSize);
    EXPECT_EQ(writer.headerSize(), 20 + moovSize + 8 + 8);
    expectConsistentLayout(file, writer);
    EXPECT_EQ(findBox(file, {"free"}).size, 8u);
    EXPECT_EQ(probeStreams(file), "h264,480,272,10\naac,1\n");
}

}  // namespace
}  // namespace tools::mp4tool
