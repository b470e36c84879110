// Segment export through the entry points, from an application thread, of a
// recorded video the engine plays from the demo service; ffprobe reads the
// MP4 it hands out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/RvnEntry.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/engine/tools/mp4tool/MediaTools.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Fetch(const std::string& url) {
    std::string output;
    testsupport::runCommand("curl -s --noproxy '*' --max-time 30 '" + url + "'", &output);
    return output;
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The container ffprobe reads the file as ("mov,mp4,..." for MP4).
std::string ProbedFormat(const std::filesystem::path& file) {
    std::string format;
    testsupport::runCommand("ffprobe -v error -show_entries format=format_name -of csv=p=0 " + Quoted(file), &format);
    return format;
}

struct Export {
    int32_t status = -9, code = -9, size = -9, width = 0, height = 0;
    double offset = -1, duration = -1;
};

Export ExportSegment(const std::string& url, const std::string& path, bool mp4, double seconds) {
    Export result;
    std::thread application([&] {
        result.status =
            rvn_get_channel_segment_data(url.c_str(), path.c_str(), mp4 ? 1 : 0, &result.width, &result.height,
                                         &result.code, &result.offset, &result.duration, seconds, &result.size);
    });
    application.join();
    return result;
}

// Starts the engine with its data under dir and returns its local origin.
std::string StartEngine(const testsupport::TempDir& dir) {
    const std::string startup = "log_type=0&port=0&data_dir=" + (dir / "rvn").string();
    if (rvn_start_service(startup.c_str(), "com.example.app") != 2) return "";
    return "http://127.0.0.1:" + std::to_string(rvn_get_port());
}

// Opens the channel through the play URL and reads its first slice through
// the engine, which completes the first segment; returns that slice.
std::string PlayFirstSlice(const std::string& local, const std::string& play) {
    const std::string playlist = Fetch(play);
    std::smatch slice;
    if (!std::regex_search(playlist, slice, std::regex("/play/slices/[^\\s]+"))) return "no slice in: " + playlist;
    return Fetch(local + slice.str());
}

TEST(SegmentExportTest, PlayingSegmentIsWrittenAsTsAndAsMp4) {
    testsupport::TempDir dir;
    appstest::DemoServiceProcess demo;
    ASSERT_TRUE(demo.started());
    const std::string local = StartEngine(dir);
    ASSERT_NE(local, "");
    const std::string play = local + "/play?enc=raw&url=" + demo.baseUrl() + "/cdn/gslb/vod/demo";
    const std::string expected = Fetch(demo.baseUrl() + "/cdn/n1/vod/demo/seg0.ts");
    ASSERT_EQ(PlayFirstSlice(local, play), expected);

    const std::string ts = (dir / "seg.ts").string();
    Export asTs = ExportSegment(play, ts, false, 0.5);
    EXPECT_EQ(asTs.status, 0);
    ASSERT_EQ(asTs.code, 0);
    EXPECT_EQ(asTs.size, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(asTs.offset, 0);
    EXPECT_GT(asTs.duration, 0);
    EXPECT_TRUE(testsupport::readFile(ts) == expected);

    const std::string mp4 = (dir / "seg.mp4").string();
    Export asMp4 = ExportSegment(play, mp4, true, 0.5);
    ASSERT_EQ(asMp4.code, 0);
    EXPECT_GT(asMp4.width, 0);
    EXPECT_GT(asMp4.height, 0);
    std::string probe;
    EXPECT_EQ(testsupport::runCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + mp4, &probe),
              0);
    EXPECT_NE(probe.find("h264"), std::string::npos) << probe;
    EXPECT_EQ(mp4tooltest::decodeErrors(mp4), "");

    Export missingDir = ExportSegment(play, (dir / "no/such/dir.ts").string(), false, 0.5);
    EXPECT_EQ(missingDir.code, 1);
    EXPECT_EQ(rvn_stop_service(), 0);
}

struct SourceCase {
    const char* name;
    int sampleRate;
    bool withDelimiters;
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class FfmpegSegmentExportTest : public ::testing::TestWithParam<SourceCase> {};

// The recorded video is one 10-second ffmpeg-made segment; the MP4 the engine
// hands out for it holds every frame of both streams and decodes cleanly.
TEST_P(FfmpegSegmentExportTest, Mp4KeepsEveryFrameOfTheSource) {
    const SourceCase& c = GetParam();
    const auto started = std::chrono::steady_clock::now();
    testsupport::TempDir dir;
    const auto source = dir / "source.ts";
    ASSERT_TRUE(mp4tooltest::makeSegment(source, c.sampleRate));
    if (!c.withDelimiters) {
        int removed = 0;
        testsupport::writeFile(source,
                               mp4tooltest::removeAccessUnitDelimiters(testsupport::readFile(source), &removed));
        ASSERT_EQ(removed, 250);
    }
    const auto sourceFrames = mp4tooltest::countFrames(source);
    ASSERT_EQ(sourceFrames.at("video"), 250);
    ASSERT_GT(sourceFrames.at("audio"), 0);

    const auto media = dir / "media";
    const auto script = testsupport::sourceDir() / "testdata/engine/make_media.py";
    std::string made;
    ASSERT_EQ(testsupport::runCommand(
                  "python3 " + Quoted(script) + " " + Quoted(media) + " --vod-segment " + Quoted(source), &made),
              0)
        << made;
    appstest::DemoServiceProcess demo({"--media", media.string()});
    ASSERT_TRUE(demo.started());
    const std::string local = StartEngine(dir);
    ASSERT_NE(local, "");
    const std::string play = local + "/play?enc=raw&url=" + demo.baseUrl() + "/cdn/gslb/vod/demo";
    const std::string segment = testsupport::readFile(source);
    ASSERT_TRUE(PlayFirstSlice(local, play) == segment);

    const auto mp4 = dir / "out.mp4";
    Export exported = ExportSegment(play, mp4.string(), true, 9.5);
    EXPECT_EQ(exported.status, 0);
    ASSERT_EQ(exported.code, 0);
    EXPECT_EQ(exported.offset, 0);
    EXPECT_EQ(exported.duration, 10);
    EXPECT_EQ(exported.width, 320);
    EXPECT_EQ(exported.height, 240);
    EXPECT_EQ(exported.size, static_cast<int32_t>(testsupport::readFile(mp4).size()));
    EXPECT_NE(ProbedFormat(mp4).find("mp4"), std::string::npos);
    EXPECT_EQ(mp4tooltest::countFrames(mp4), sourceFrames);
    EXPECT_EQ(mp4tooltest::decodeErrors(mp4), "");
    EXPECT_EQ(rvn_stop_service(), 0);

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("%s: TS %zu bytes -> MP4 %d bytes, whole case %.2f s\n", c.name, segment.size(), exported.size,
                seconds);
}

INSTANTIATE_TEST_SUITE_P(Sources, FfmpegSegmentExportTest,
                         ::testing::Values(SourceCase{"Aac44100WithDelimiters", 44100, true},
                                           SourceCase{"Aac44100WithoutDelimiters", 44100, false},
                                           SourceCase{"Aac22050WithDelimiters", 22050, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
