// The whole play road over loopback: the demo service as CDN, the engine
// daemon, and curl and ffmpeg as the player.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

// A child process whose output goes to a file; killed when destroyed.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::filesystem::path& output)
        : output_(output), process_(argv, Options(output)) {}
    // The first number the pattern captures in the output; -1 once the
    // child ended without it, or after 60 s (a sanitizer build on a loaded
    // machine starts slowly).
    int WaitForPort(const std::string& pattern) {
        const std::regex expression(pattern);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            const bool ended = process_.exited();  // before the read: all it wrote is there
            std::smatch match;
            const std::string text = testsupport::readFile(output_);
            if (std::regex_search(text, match, expression)) return std::stoi(match[1]);
            if (ended) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    static testsupport::ChildProcess::Options Options(const std::filesystem::path& output) {
        testsupport::ChildProcess::Options options;
        options.stdoutFile = options.stderrFile = output;
        return options;
    }

    std::filesystem::path output_;
    testsupport::ChildProcess process_;
};

std::string Fetch(const std::string& arguments) {
    std::string output;
    testsupport::runCommand("curl -s --noproxy '*' --max-time 30 " + arguments, &output);
    return output;
}

// The demo service as scheduler and CDN, and the engine daemon beside it.
class PlayRoadTest : public testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path build = testsupport::buildDir();
        demo = std::make_unique<Child>(
            std::vector<std::string>{(build / "apps/demo-service/demo-service").string(), "--port", "0"},
            dir / "demo.out");
        const int demoPort = demo->WaitForPort("127\\.0\\.0\\.1:([0-9]+)");
        ASSERT_GT(demoPort, 0) << testsupport::readFile(dir / "demo.out");
        origin = "http://127.0.0.1:" + std::to_string(demoPort);
        engine = std::make_unique<Child>(
            std::vector<std::string>{(build / "apps/rvnd/rvnd").string(), "port=0&data_dir=" + (dir / "rvn").string(),
                                     "-f", (dir / "none").string()},
            dir / "rvnd.out");
        const int enginePort = engine->WaitForPort("serving on port ([0-9]+)");
        ASSERT_GT(enginePort, 0) << testsupport::readFile(dir / "rvnd.out");
        local = "http://127.0.0.1:" + std::to_string(enginePort);
    }

    // The quoted play URL of a scheduler path of the demo service.
    std::string PlayUrl(const std::string& schedulerPath) const {
        return "'" + local + "/play?enc=raw&url=" + origin + schedulerPath + "'";
    }

    // How many requests for this path (query left out) the demo service logged.
    size_t DemoRequests(const std::string& path) const {
        const std::string text = testsupport::readFile(dir / "demo.out");
        const std::string needle = "\"path\":\"" + path + "\"";
        size_t count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
        return count;
    }

    testsupport::TempDir dir;
    std::unique_ptr<Child> demo, engine;
    std::string origin, local;
};

const std::regex kSlice("(/play/slices/([0-9]+)\\.ts\\?id=([0-9a-f]{32})&segment=([0-9]+))");

TEST_F(PlayRoadTest, RecordedVideoPlaysThroughTheEngineByteForByte) {
    const std::string play = PlayUrl("/cdn/gslb/vod/demo");

    const std::string playlist = Fetch(play);
    std::vector<std::string> slices;
    for (std::sregex_iterator it(playlist.begin(), playlist.end(), kSlice), end; it != end; ++it) {
        EXPECT_EQ((*it)[2], (*it)[4]);
        slices.push_back((*it)[1]);
    }
    ASSERT_GE(slices.size(), 3u) << playlist;

    for (size_t i = 0; i < slices.size(); ++i) {
        const std::string source = "'" + origin + "/cdn/n1/vod/demo/seg" + std::to_string(i) + ".ts'";
        const std::string expected = Fetch(source);
        EXPECT_GT(expected.size(), 1000u) << i;
        EXPECT_TRUE(Fetch("'" + local + slices[i] + "'") == expected) << "segment " << i;
    }
    std::string head;
    testsupport::runCommand(
        "curl -s -D - -o " + (dir / "range.bin").string() + " -r 100-199 --noproxy '*' '" + local + slices[1] + "'",
        &head);
    EXPECT_NE(head.find("206 Partial Content"), std::string::npos) << head;
    const std::string sourceSize = Fetch("'" + origin + "/cdn/n1/vod/demo/seg1.ts' | wc -c");
    EXPECT_NE(head.find("Content-Range: bytes 100-199/" + std::to_string(std::stol(sourceSize))), std::string::npos)
        << head;
    EXPECT_EQ(testsupport::readFile(dir / "range.bin"), Fetch("-r 100-199 '" + origin + "/cdn/n1/vod/demo/seg1.ts'"));

    const std::string copied = (dir / "engine.ts").string();
    const std::string direct = (dir / "direct.ts").string();
    ASSERT_EQ(testsupport::runCommand("timeout 60 ffmpeg -nostdin -loglevel error -y -i " + play +
                                      " -c copy -f mpegts " + copied),
              0);
    ASSERT_EQ(testsupport::runCommand("timeout 60 ffmpeg -nostdin -loglevel error -y -i '" + origin +
                                      "/cdn/n1/vod/demo/video.m3u8' -c copy -f mpegts " + direct),
              0);
    const std::string copiedBytes = testsupport::readFile(copied);
    EXPECT_GT(copiedBytes.size(), 100000u);
    std::string sums;
    testsupport::runCommand("md5sum " + copied + " " + direct + " | cut -c1-32", &sums);
    EXPECT_EQ(sums.substr(0, 33), sums.substr(33, 33)) << sums;
    std::cout << "recorded: md5 through the engine and direct " << sums.substr(0, 32) << ", " << copiedBytes.size()
              << " bytes" << std::endl;
}

// A player that asks for the next slice while the one before it is still
// arriving from a slow CDN gets both whole: the slice it waits for keeps its
// download when the urgent segment moves on.
TEST_F(PlayRoadTest, SliceStillArrivingFinishesWhenThePlayerAsksForTheNext) {
    const std::string playlist = Fetch(PlayUrl("/cdn/gslb/vod/demo"));
    std::vector<std::string> slices;
    for (std::sregex_iterator it(playlist.begin(), playlist.end(), kSlice), end; it != end; ++it)
        slices.push_back((*it)[1]);
    ASSERT_GE(slices.size(), 4u) << playlist;
    const std::string second = Fetch("'" + origin + "/cdn/n1/vod/demo/seg2.ts'");
    const std::string third = Fetch("'" + origin + "/cdn/n1/vod/demo/seg3.ts'");
    ASSERT_GT(second.size(), 50000u);
    // About four seconds a segment.
    ASSERT_NE(Fetch("'" + origin + "/demo/slow?rate=25000'").find("25000"), std::string::npos);

    const auto fetchTo = [this](const std::string& slice, const std::string& file) {
        return std::async(std::launch::async, [this, slice, file] {
            return testsupport::runCommand("curl -s --noproxy '*' --max-time 40 -o " + (dir / file).string() + " '" +
                                           local + slice + "'");
        });
    };
    auto secondDone = fetchTo(slices[2], "second.ts");
    // Wait for the first pieces of slice 2; the rest is still on its way.
    size_t arrived = 0;
    for (int i = 0; i < 2000 && arrived == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::error_code ignored;
        const auto size = std::filesystem::file_size(dir / "second.ts", ignored);
        arrived = ignored ? 0 : static_cast<size_t>(size);
    }
    ASSERT_GT(arrived, 0u) << testsupport::readFile(dir / "rvnd.out");
    ASSERT_LT(arrived, second.size());
    auto thirdDone = fetchTo(slices[3], "third.ts");

    EXPECT_EQ(secondDone.get(), 0);
    EXPECT_EQ(thirdDone.get(), 0);
    EXPECT_TRUE(testsupport::readFile(dir / "second.ts") == second)
        << testsupport::readFile(dir / "second.ts").size() << " of " << second.size() << " bytes";
    EXPECT_TRUE(testsupport::readFile(dir / "third.ts") == third)
        << testsupport::readFile(dir / "third.ts").size() << " of " << third.size() << " bytes";
}

// ffmpeg opens the next slice on a second connection while it still reads
// the current one. With segments that take several CDN ranges each, the
// segment being read must keep its downloads although the next one was asked
// for: the whole video arrives, byte for byte, in about the time of a direct read.
TEST_F(PlayRoadTest, PlayerFetchingAheadGetsSegmentsThatSpanSeveralRanges) {
    std::string arguments = "python3 '" + (testsupport::sourceDir() / "testdata/engine/make_media.py").string() + "' " +
                            (dir / "media").string();
    for (int i = 0; i < 3; ++i) {
        const std::string segment = (dir / ("big" + std::to_string(i) + ".ts")).string();
        ASSERT_EQ(
            testsupport::runCommand("timeout 60 ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                                    "testsrc=duration=2:size=320x240:rate=25 -c:v libx264 -preset ultrafast "
                                    "-b:v 6M -minrate 6M -maxrate 6M -bufsize 1M -x264-params nal-hrd=cbr -f mpegts " +
                                    segment),
            0);
        ASSERT_GT(std::filesystem::file_size(segment), 1000000u) << "a segment must span several ranges";
        arguments += " --vod-segment " + segment;
    }
    ASSERT_EQ(testsupport::runCommand(arguments + " >/dev/null"), 0);
    Child media({(testsupport::buildDir() / "apps/demo-service/demo-service").string(), "--port", "0", "--media",
                 (dir / "media").string()},
                dir / "media.out");
    const int mediaPort = media.WaitForPort("127\\.0\\.0\\.1:([0-9]+)");
    ASSERT_GT(mediaPort, 0) << testsupport::readFile(dir / "media.out");
    const std::string source = "http://127.0.0.1:" + std::to_string(mediaPort);

    const std::string copied = (dir / "engine.ts").string();
    const std::string direct = (dir / "direct.ts").string();
    std::string errors;
    EXPECT_EQ(testsupport::runCommand("timeout 60 ffmpeg -nostdin -loglevel error -y -i '" + local +
                                          "/play?enc=raw&url=" + source + "/cdn/gslb/vod/demo' -c copy -f mpegts " +
                                          copied + " 2>&1",
                                      &errors),
              0)
        << errors;
    ASSERT_EQ(testsupport::runCommand("timeout 60 ffmpeg -nostdin -loglevel error -y -i '" + source +
                                      "/cdn/n1/vod/demo/video.m3u8' -c copy -f mpegts " + direct),
              0);
    EXPECT_TRUE(testsupport::readFile(copied) == testsupport::readFile(direct))
        << testsupport::readFile(copied).size() << " of " << testsupport::readFile(direct).size() << " bytes";
}

TEST_F(PlayRoadTest, TwoConcurrentPlaysOfOneUrlAreAnsweredFromOneChannel) {
    const std::string play = PlayUrl("/cdn/gslb/vod/demo");
    // One curl starts both transfers at once.
    ASSERT_EQ(testsupport::runCommand("curl -s --no-progress-meter --noproxy '*' --max-time 30 --parallel "
                                      "--parallel-immediate -o " +
                                      (dir / "a.m3u8").string() + " " + play + " -o " + (dir / "b.m3u8").string() +
                                      " " + play),
              0);
    const std::string first = testsupport::readFile(dir / "a.m3u8");
    const std::string second = testsupport::readFile(dir / "b.m3u8");
    std::smatch firstSlice, secondSlice;
    ASSERT_TRUE(std::regex_search(first, firstSlice, kSlice)) << first;
    ASSERT_TRUE(std::regex_search(second, secondSlice, kSlice)) << second;
    EXPECT_EQ(firstSlice[3], secondSlice[3]) << "both playlists name one channel id";
    // A second channel would have asked the scheduler again.
    EXPECT_EQ(DemoRequests("/cdn/gslb/vod/demo"), 1u) << testsupport::readFile(dir / "demo.out");
}

TEST_F(PlayRoadTest, LiveStreamReadsThroughTheEngineAcrossPlaylistRefreshes) {
    const std::string play = PlayUrl("/cdn/gslb/live/demo-live?stream_id=demo-live");
    const std::string copied = (dir / "live.ts").string();
    // Sixteen seconds of 2 s segments outlast the first window the engine
    // lists (about 12 s), so the player has to reload the playlist to go
    // on, as the window moves at the pace of the clock.
    std::string errors;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(testsupport::runCommand("timeout 40 ffmpeg -nostdin -v verbose -y -i " + play +
                                          " -t 16 -c copy -f mpegts " + copied + " 2>&1",
                                      &errors),
              0)
        << errors;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string duration;
    ASSERT_EQ(
        testsupport::runCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + copied, &duration), 0);
    EXPECT_GE(std::stod(duration), 15.0) << errors;
    // ffmpeg's verbose log notes each playlist it parses (the version tag it
    // skips) and each slice it opens: the first reply and at least two
    // reloads, and slices past the first window.
    size_t playlists = 0;
    for (size_t at = errors.find("Skip ('#EXT-X-VERSION"); at != std::string::npos;
         at = errors.find("Skip ('#EXT-X-VERSION", at + 1))
        ++playlists;
    EXPECT_GE(playlists, 3u) << errors;
    std::set<std::string> segments;
    for (std::sregex_iterator it(errors.begin(), errors.end(), kSlice), end; it != end; ++it) segments.insert((*it)[4]);
    EXPECT_GT(segments.size(), 3u) << errors;
    std::cout << "live: " << std::stod(duration) << " s of stream, " << segments.size() << " slices, " << playlists
              << " playlists read in " << seconds << " s" << std::endl;
}

// A live player plays the scheduler's time shift behind the live edge, so
// that a new segment is known to the swarm a while before any player needs
// it: the engine's playlist ends several segments short of the CDN's.
TEST_F(PlayRoadTest, LivePlaylistEndsBehindTheLiveEdge) {
    const std::string playlist = Fetch(PlayUrl("/cdn/gslb/live/demo-live?stream_id=demo-live"));
    int64_t last = -1;
    for (std::sregex_iterator it(playlist.begin(), playlist.end(), kSlice), end; it != end; ++it)
        last = std::stoll((*it)[4]);
    ASSERT_GE(last, 0) << playlist;
    const std::string state = Fetch("'" + origin + "/demo/control'");
    std::smatch newest;
    ASSERT_TRUE(std::regex_search(state, newest, std::regex("\"liveNewestSegment\":([0-9]+)"))) << state;
    // 2 s segments, 10 s behind: about five short; three leaves room for a
    // slow start.
    EXPECT_LE(last, std::stoll(newest[1]) - 3) << playlist << state;
}

// Waits up to 30 s for a file to hold at least size bytes.
bool WaitForFileSize(const std::filesystem::path& file, uintmax_t size) {
    for (int i = 0; i < 3000; ++i) {
        std::error_code error;
        if (std::filesystem::file_size(file, error) >= size && !error) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A plain playlist's segment is one piece of unknown size. Its slice streams
// while the segment arrives: the CDN here holds back the second half until
// told, and the players already have the first half by then: one reading it
// all, one asking a range and one giving up after 100 KB. All get the
// source's bytes, and the slice is served whole again afterwards.
TEST_F(PlayRoadTest, PlainPlaylistSliceStreamsWhileItsSegmentArrives) {
    const std::filesystem::path segment = dir / "segment.bin";
    const std::filesystem::path release = dir / "release";
    ASSERT_EQ(testsupport::runCommand("head -c 1500000 /dev/urandom > " + segment.string()), 0);
    const std::filesystem::path server = testsupport::sourceDir() / "tests/engine/entrance/held_segment_server.py";
    Child cdn({"/usr/bin/python3", "-u", server.string(), segment.string(), release.string()}, dir / "cdn.out");
    const int cdnPort = cdn.WaitForPort("port ([0-9]+)");
    ASSERT_GT(cdnPort, 0) << testsupport::readFile(dir / "cdn.out");
    const std::string source = "http://localhost:" + std::to_string(cdnPort);
    const std::string playlist = Fetch("'" + local + "/play?enc=raw&url=" + source + "/plain.m3u8'");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(playlist, found, kSlice)) << playlist;
    const std::string slice = "'" + local + found[1].str() + "'";

    const std::filesystem::path whole = dir / "whole.bin", ranged = dir / "ranged.bin", quit = dir / "quit.bin";
    auto reader = std::async(std::launch::async, [&] { return Fetch("-o " + whole.string() + " " + slice); });
    auto ranger =
        std::async(std::launch::async, [&] { return Fetch("-r 1000-1199999 -o " + ranged.string() + " " + slice); });
    auto quitter = std::async(std::launch::async, [&] {
        return testsupport::runCommand("curl -s --noproxy '*' --max-time 30 " + slice + " | head -c 100000 > " +
                                       quit.string());
    });
    EXPECT_TRUE(WaitForFileSize(whole, 500000)) << "no streaming before the segment's end";
    EXPECT_TRUE(WaitForFileSize(ranged, 400000));
    EXPECT_EQ(quitter.get(), 0);
    EXPECT_EQ(std::filesystem::file_size(quit), 100000u);
    testsupport::writeFile(release, "");
    reader.get();
    ranger.get();

    const std::string bytes = testsupport::readFile(segment);
    EXPECT_TRUE(Fetch(source + "/seg0.ts") == bytes) << "the CDN's own answer";
    EXPECT_TRUE(testsupport::readFile(whole) == bytes) << testsupport::readFile(whole).size();
    EXPECT_TRUE(testsupport::readFile(ranged) == bytes.substr(1000, 1199000)) << testsupport::readFile(ranged).size();
    EXPECT_TRUE(testsupport::readFile(quit) == bytes.substr(0, 100000));
    EXPECT_TRUE(Fetch(slice) == bytes) << "served whole once complete";
}

// Playlists the engine cannot play, made by ffmpeg (one file with byte-range
// segments) and by hand (a master playlist), served by a small loopback
// server: the play request fails with a reply that names what is not
// supported, instead of whole-file slices or an empty list.
TEST_F(PlayRoadTest, UnsupportedPlaylistsGetAFailureNamingTheForm) {
    const std::filesystem::path site = dir / "site";
    std::filesystem::create_directories(site / "single");
    ASSERT_EQ(testsupport::runCommand("timeout 60 ffmpeg -nostdin -loglevel error -f lavfi -i "
                                      "testsrc=duration=6:size=160x120:rate=10 -c:v mpeg2video -f hls -hls_time 2 "
                                      "-hls_playlist_type vod -hls_flags single_file " +
                                      (site / "single" / "all.m3u8").string()),
              0);
    ASSERT_NE(testsupport::readFile(site / "single" / "all.m3u8").find("#EXT-X-BYTERANGE"), std::string::npos);
    testsupport::writeFile(site / "master.m3u8",
                           "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=500000,RESOLUTION=160x120\nsingle/all.m3u8\n");
    Child files(
        {"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", site.string()},
        dir / "files.out");
    const int filesPort = files.WaitForPort("port ([0-9]+)");
    ASSERT_GT(filesPort, 0) << testsupport::readFile(dir / "files.out");
    // Named "localhost": the engine reads URLs on 127.0.0.1 from its own cache.
    const std::string source = "http://localhost:" + std::to_string(filesPort);

    const std::pair<std::string, std::string> cases[] = {
        {"/single/all.m3u8", "Byte Range Segments Not Supported"},
        {"/master.m3u8", "Master Playlist Not Supported"},
    };
    for (const auto& [path, failure] : cases) {
        const std::string play = "'" + local + "/play?enc=raw&url=" + source + path + "'";
        const std::string reply = Fetch("-i " + play);
        EXPECT_EQ(reply.rfind("HTTP/1.1 500 " + failure + "\r\n", 0), 0u) << path << reply;
        EXPECT_NE(reply.find("\r\n\r\n" + failure), std::string::npos) << path << reply;
        EXPECT_EQ(reply.find("#EXT"), std::string::npos) << path << reply;
        std::string errors;
        EXPECT_NE(testsupport::runCommand("timeout 60 ffmpeg -nostdin -loglevel error -i " + play + " -f null - 2>&1",
                                          &errors),
                  0)
            << path;
        EXPECT_NE(errors.find("Server Error"), std::string::npos) << path << errors;
    }
}

}  // namespace
