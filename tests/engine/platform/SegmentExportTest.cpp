// Segment export through the entry points, from an application thread, of a
// recorded video the engine plays from the demo service; ffprobe reads the
// MP4 it hands out.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/RvnEntry.h"
#include "tests/engine/platform/DemoServiceProcess.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Fetch(const std::string& url) {
    std::string output;
    testsupport::runCommand("curl -s --noproxy '*' --max-time 30 '" + url + "'", &output);
    return output;
}

struct Export {
    int32_t status = -9, code = -9, size = -9, width = 0, height = 0;
    double offset = -1, duration = -1;
};

Export ExportSegment(const std::string& url, const std::string& path, bool mp4, double seconds) {
    Export result;
    std::thread application([&] {
        result.status = rvn_get_channel_segment_data(url.c_str(), path.c_str(), mp4 ? 1 : 0,
                                                     &result.width, &result.height, &result.code,
                                                     &result.offset, &result.duration, seconds,
                                                     &result.size);
    });
    application.join();
    return result;
}

TEST(SegmentExportTest, PlayingSegmentIsWrittenAsTsAndAsMp4) {
    testsupport::TempDir dir;
    DemoServiceProcess demo(dir / "demo.out");
    ASSERT_GT(demo.port(), 0) << testsupport::readFile(dir / "demo.out");
    const std::string startup = "log_type=0&port=0&data_dir=" + (dir / "rvn").string();
    ASSERT_EQ(rvn_start_service(startup.c_str(), "com.example.app"), 2);
    const std::string local = "http://127.0.0.1:" + std::to_string(rvn_get_port());
    const std::string source = demo.Origin() + "/cdn/gslb/vod/demo";
    const std::string play = local + "/play?enc=raw&url=" + source;

    const std::string playlist = Fetch(play);
    std::smatch slice;
    ASSERT_TRUE(std::regex_search(playlist, slice, std::regex("/play/slices/[^\\s]+"))) << playlist;
    const std::string expected = Fetch(demo.Origin() + "/cdn/n1/vod/demo/seg0.ts");
    ASSERT_EQ(Fetch(local + slice.str()), expected);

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
    EXPECT_EQ(testsupport::runCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + mp4,
                                      &probe),
              0);
    EXPECT_NE(probe.find("h264"), std::string::npos) << probe;
    std::string errors;
    testsupport::runCommand("ffmpeg -nostdin -v error -i " + mp4 + " -f null - 2>&1", &errors);
    EXPECT_EQ(errors, "");

    Export missingDir = ExportSegment(play, (dir / "no/such/dir.ts").string(), false, 0.5);
    EXPECT_EQ(missingDir.code, 1);
    EXPECT_EQ(rvn_stop_service(), 0);
}

}  // namespace
