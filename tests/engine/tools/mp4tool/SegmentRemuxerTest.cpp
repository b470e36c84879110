#include "engine/tools/mp4tool/SegmentRemuxer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "MediaTools.h"
#include "Mp4Layout.h"
#include "TsBuilder.h"
#include "tests/support/TestSupport.h"

namespace tools::mp4tool {
namespace {

using mp4tooltest::TsBuilder;

struct SegmentCase {
    const char* name;
    int sampleRate;
    bool withDelimiters;
};

void PrintTo(const SegmentCase& c, std::ostream* out) { *out << c.name; }

class SegmentRemuxerTest : public ::testing::TestWithParam<SegmentCase> {};

// An ffmpeg-made 10-second segment remuxes into an MP4 that ffprobe reads
// with both streams and every frame of the source, and that decodes cleanly.
TEST_P(SegmentRemuxerTest, FfmpegSegmentKeepsEveryFrame) {
    const SegmentCase& c = GetParam();
    testsupport::TempDir dir;
    auto source = dir / "source.ts";
    ASSERT_TRUE(mp4tooltest::makeSegment(source, c.sampleRate));
    std::string ts = testsupport::readFile(source);
    if (!c.withDelimiters) {
        int removed = 0;
        ts = mp4tooltest::removeAccessUnitDelimiters(ts, &removed);
        ASSERT_EQ(removed, 250);
        ASSERT_EQ(mp4tooltest::countAccessUnitDelimiters(ts), 0);
        testsupport::writeFile(source, ts);
    }
    auto sourceFrames = mp4tooltest::countFrames(source);
    ASSERT_EQ(sourceFrames["video"], 250);
    ASSERT_GT(sourceFrames["audio"], 0);

    MediaInfo hint;
    hint.width = 320;
    hint.height = 240;
    hint.duration = 10000;
    auto started = std::chrono::steady_clock::now();
    RemuxResult result = SegmentRemuxer::remux(ts, hint);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(result.ok()) << result.error;
    RecordProperty("segment_bytes", std::to_string(ts.size()));
    RecordProperty("mp4_bytes", std::to_string(result.mp4.size()));
    RecordProperty("remux_ms", std::to_string(ms));
    std::printf("%s: TS %zu bytes -> MP4 %zu bytes in %.1f ms\n", c.name, ts.size(), result.mp4.size(), ms);

    auto output = dir / "out.mp4";
    testsupport::writeFile(output, result.mp4);
    EXPECT_EQ(mp4tooltest::countFrames(output), sourceFrames);
    EXPECT_EQ(mp4tooltest::decodeErrors(output), "");
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentRemuxerTest,
                         ::testing::Values(SegmentCase{"Aac44100WithDelimiters", 44100, true},
                                           SegmentCase{"Aac44100WithoutDelimiters", 44100, false},
                                           SegmentCase{"Aac22050WithDelimiters", 22050, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SegmentRemuxer, BadSegmentsGiveTheFailedStepAndWhy) {
    std::string audioOnly = TsBuilder().pat().pmt().audio(0, mp4tooltest::adtsFrame("raw")).bytes();
    std::string refused = TsBuilder().pat().pmt().pes(TsBuilder::kVideoPid, 0xE1, 0, "x").bytes();
    struct Case {
        const char* name;
        std::string segment;
        RemuxResult::Step step;
        const char* error;
    };
    const Case cases[] = {
        {"empty", "", RemuxResult::Step::kWrite, "no video samples"},
        {"no sync byte", std::string(5000, 'x'), RemuxResult::Step::kWrite, "no video samples"},
        {"audio only", audioOnly, RemuxResult::Step::kWrite, "no video samples"},
        {"wrong video stream id", refused, RemuxResult::Step::kParse, "video PES start code not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemuxResult result = SegmentRemuxer::remux(c.segment);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failedStep, c.step);
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(result.mp4.empty());
    }
}

// Whatever comes out of a damaged segment is either a clear error or a file
// whose boxes tile it exactly and whose chunks lie inside it.
void expectErrorOrSoundFile(const RemuxResult& result) {
    if (!result.ok()) {
        EXPECT_FALSE(result.error.empty());
        return;
    }
    const std::string& file = result.mp4;
    auto top = mp4tooltest::childrenOf(file, 0, file.size());
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[3].offset + top[3].size, file.size());
    for (const char* trak : {"trak#1", "trak#2"}) {
        auto stco = mp4tooltest::findBox(file, {"moov", trak, "mdia", "minf", "stbl", "stco"});
        ASSERT_TRUE(stco.found);
        EXPECT_LE(mp4tooltest::u32At(file, stco.offset + 16), file.size());
    }
}

TEST(SegmentRemuxer, TruncatedAndMutatedSegmentsNeverBreakTheReader) {
    std::string segment = testsupport::readFile(testsupport::sourceDir() / "testdata/engine/seg0.ts");
    ASSERT_GT(segment.size(), 10000u);
    ASSERT_TRUE(SegmentRemuxer::remux(segment).ok());
    for (size_t cut = 0; cut < segment.size(); cut += 97) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        expectErrorOrSoundFile(SegmentRemuxer::remux(segment.substr(0, cut)));
    }
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> anywhere(0, segment.size() - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    const uint8_t interesting[] = {0x00, 0x01, 0x47, 0xFF, 0xE0, 0xC0, 0x80, 0x7F};
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string mutated = segment;
        int edits = 1 + round % 8;
        for (int e = 0; e < edits; ++e) {
            uint8_t value = round % 2 ? interesting[anyByte(random) % sizeof(interesting)] : anyByte(random);
            mutated[anywhere(random)] = static_cast<char>(value);
        }
        if (round % 5 == 0) mutated.erase(anywhere(random) % mutated.size(), anyByte(random));
        expectErrorOrSoundFile(SegmentRemuxer::remux(mutated));
    }
}

}  // namespace
}  // namespace tools::mp4tool
