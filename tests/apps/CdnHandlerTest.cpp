// The demo service's CDN side, read the way the engine and real players read
// it: scheduler answers through the engine's request context, playlists and
// checksum XML through the engine's meta model, media through curl and
// ffprobe.
#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/json/Json.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/MetaData.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/support/TestSupport.h"

using appstest::DemoServiceProcess;
using core::supernode::MetaData;
using core::supernode::MetaPiece;
using core::supernode::MetaSegment;

namespace {

const std::filesystem::path kMedia = std::filesystem::path(WN_TEST_BUILD_DIR) / "media";

struct Fetched {
    int status = 0;
    std::string headers;
    std::string body;

    std::string header(const std::string& name) const {
        std::istringstream lines(headers);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > name.size() && line[name.size()] == ':' &&
                strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
                return line.substr(name.size() + 2);
        }
        return "";
    }
};

class CdnTest : public testing::Test {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    void SetUp() override { ASSERT_TRUE(service.started()); }

    // One request with curl; curlOptions go before the URL (-I, -H ...).
    Fetched fetch(const std::string& url, const std::string& curlOptions = "") {
        const std::string name = std::to_string(++fetches);
        const auto headers = dir / ("h" + name), body = dir / ("b" + name);
        std::string code;
        int status =
            testsupport::runCommand("curl -sS --max-time 10 -D '" + headers.string() + "' -o '" + body.string() +
                                        "' -w '%{http_code}' " + curlOptions + " '" + url + "'",
                                    &code);
        EXPECT_EQ(status, 0) << url;
        return Fetched{std::atoi(code.c_str()), testsupport::readFile(headers),
                       std::filesystem::exists(body) ? testsupport::readFile(body) : ""};
    }

    std::string url(const std::string& path) const { return service.baseUrl() + path; }
    // Node URLs name the service by "localhost" (the same loopback address).
    std::string nodeUrl(const std::string& path) const {
        return "http://localhost:" + std::to_string(service.port()) + path;
    }

    json::Value control(const std::string& query) {
        Fetched reply = fetch(url("/demo/control?" + query));
        EXPECT_EQ(reply.status, 200) << reply.body;
        json::Value state;
        EXPECT_TRUE(json::parse(state, reply.body));
        return state;
    }

    MetaData playlist(const std::string& metaUrl, int32_t type) {
        Fetched reply = fetch(metaUrl);
        EXPECT_EQ(reply.status, 200);
        MetaData meta;
        meta.SetChannel(type, "test", "");
        meta.SetMetaUrl(metaUrl);
        meta.SetBaseUrl(metaUrl);
        meta.ParseM3u8(reply.body, 0, true);
        return meta;
    }

    static int verifiedPieces(const MetaData& meta, const MetaSegment& segment, const std::string& data) {
        int verified = 0;
        for (const MetaPiece& piece : segment.pieces) {
            if (piece.offset + piece.size > static_cast<int64_t>(data.size())) return -1;
            verified += meta.VerifyPiece(piece, data.data() + piece.offset, piece.size) ? 1 : 0;
        }
        return verified;
    }

    DemoServiceProcess service;
    testsupport::TempDir dir;
    int fetches = 0;
};

const std::string kVideoFolder = "/cdn/n1/vod/demo/";
const std::string kLiveFolder = "/cdn/n1/live/demo-live/";

}  // namespace

TEST_F(CdnTest, SchedulerAnswersSendTheEngineContextToNodesOfThisService) {
    for (const std::string kind : {"vod", "live"}) {
        SCOPED_TRACE(kind);
        const std::string name = kind == "vod" ? "demo" : "demo-live";
        // The query is what the engine's channels add to a scheduler URL.
        Fetched reply =
            fetch(url("/cdn/gslb/" + kind + "/" + name + "?format=1&expect=3&tss=ios&m3v=1&stream_id=" + name));
        ASSERT_EQ(reply.status, 200);
        json::Value answer;
        ASSERT_TRUE(json::parse(answer, reply.body)) << reply.body;
        core::supernode::Context context;
        context.ParseGslbNodes(answer, false);
        EXPECT_EQ(context.GetGeo().gslbReply["ercode"].asInt64(), 0);
        EXPECT_EQ(context.GetGeo().geo, "CN.1.1.1");
        EXPECT_EQ(context.GetGeo().geoCountry, "CN");
        EXPECT_EQ(context.GetGeo().clientIp, "127.0.0.1");
        EXPECT_EQ(context.GetGeo().qos, -1);
        const std::string location = context.GetGeo().gslbReply["location"].asString();
        const std::string file = kind == "vod" ? "/video.m3u8" : "/live.m3u8";
        EXPECT_EQ(location, nodeUrl("/cdn/n1/" + kind + "/" + name + file));
        const json::Value& nodes = context.GetGeo().gslbReply["nodelist"];
        ASSERT_EQ(nodes.size(), 2u);
        EXPECT_EQ(nodes[0]["location"].asString(), location);
        EXPECT_EQ(nodes[1]["location"].asString().rfind(nodeUrl("/cdn/n2/" + kind + "/"), 0), 0u);
        EXPECT_EQ(fetch(nodes[1]["location"].asString()).status, 200);
        if (kind == "live") {
            const int64_t now =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
            EXPECT_NEAR(static_cast<double>(answer["curtime"].asInt64()), static_cast<double>(now), 5);
            EXPECT_LE(answer["starttime"].asInt64(), answer["curtime"].asInt64());
            EXPECT_EQ(answer["livesftime"].asInt64(), 20) << "the window's length";
        }
    }

    json::Value unknown;
    ASSERT_TRUE(json::parse(unknown, fetch(url("/cdn/gslb/vod/nothing")).body));
    EXPECT_EQ(unknown["ercode"].asInt64(), 404);
    EXPECT_EQ(unknown["location"].asString(), "");
}

TEST_F(CdnTest, RecordedVideoSegmentsAreTheSourceFilesAndPassTheirPlaylistChecksums) {
    MetaData meta = playlist(url(kVideoFolder + "video.m3u8"), MetaData::kTypeVod);
    ASSERT_EQ(meta.segments.size(), 10u);
    EXPECT_EQ(meta.GetHeader().totalDuration, 20000);
    EXPECT_EQ(meta.GetOrigin().p2pGroupId, "demo-video21.3m3u8_12272000");
    EXPECT_EQ(meta.GetHeader().picWidth, 320);
    EXPECT_EQ(meta.GetHeader().picHeight, 240);
    for (const MetaSegment& segment : meta.segments) {
        SCOPED_TRACE(segment.uri);
        EXPECT_EQ(segment.url, url(kVideoFolder + segment.uri));
        Fetched reply = fetch(segment.url);
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, testsupport::readFile(kMedia / "vod" / segment.uri));
        EXPECT_EQ(segment.size, static_cast<int32_t>(reply.body.size()));
        EXPECT_EQ(verifiedPieces(meta, segment, reply.body), static_cast<int>(segment.pieces.size()));
        reply.body[segment.pieces.back().offset + 4] ^= 0x5a;
        EXPECT_EQ(verifiedPieces(meta, segment, reply.body), static_cast<int>(segment.pieces.size()) - 1);
    }
}

TEST_F(CdnTest, ChecksumXmlDescribesTheWholeVideoFileAsAFileMeta) {
    Fetched head = fetch(url(kVideoFolder + "video.ts"), "-I");
    ASSERT_EQ(head.status, 200);
    Fetched whole = fetch(url(kVideoFolder + "video.ts"));
    ASSERT_EQ(head.header("Content-Length"), std::to_string(whole.body.size()));
    EXPECT_EQ(head.header("Accept-Ranges"), "bytes");
    Fetched xml = fetch(url(kVideoFolder + "video.xml"));
    ASSERT_EQ(xml.status, 200);

    MetaData file;
    file.SetMetaUrl(url(kVideoFolder + "video.ts"));
    file.ParseFileMeta(file.GetOrigin().metaUrl, {{"content-length", head.header("Content-Length")}}, xml.body);
    EXPECT_EQ(file.GetHeader().verifyMethod, MetaData::kVerifyCrc32);
    EXPECT_EQ(file.GetHeader().totalSize, static_cast<int64_t>(whole.body.size()));
    ASSERT_FALSE(file.segments.empty());
    size_t pieces = 0, verified = 0;
    for (const MetaSegment& segment : file.segments) {
        for (const MetaPiece& piece : segment.pieces) {
            ++pieces;
            EXPECT_FALSE(piece.wild) << piece.id;
            verified += file.VerifyPiece(piece, whole.body.data() + segment.fileOffset + piece.offset, piece.size);
        }
    }
    EXPECT_EQ(verified, pieces);
    EXPECT_EQ(pieces, (whole.body.size() + 6015) / 6016);
}

TEST_F(CdnTest, ByteRangesAnswer206WithContentRangeAnd416PastTheEnd) {
    const std::string source = testsupport::readFile(kMedia / "vod" / "seg1.ts");
    const size_t size = source.size();
    const std::string total = "/" + std::to_string(size);
    struct Case {
        std::string range;
        int status;
        std::string contentRange;
        size_t first, length;
    };
    const Case cases[] = {
        {"bytes=0-99", 206, "bytes 0-99" + total, 0, 100},
        {"bytes=6016-12031", 206, "bytes 6016-12031" + total, 6016, 6016},
        {"bytes=100-", 206, "bytes 100-" + std::to_string(size - 1) + total, 100, size - 100},
        {"bytes=-188", 206, "bytes " + std::to_string(size - 188) + "-" + std::to_string(size - 1) + total, size - 188,
         188},
        {"bytes=" + std::to_string(size - 10) + "-" + std::to_string(size + 500), 206,
         "bytes " + std::to_string(size - 10) + "-" + std::to_string(size - 1) + total, size - 10, 10},
        {"bytes=" + std::to_string(size) + "-", 416, "bytes */" + std::to_string(size), 0, 0},
        {"bytes=" + std::to_string(size + 5) + "-" + std::to_string(size + 9), 416, "bytes */" + std::to_string(size),
         0, 0},
        {"bytes=9-3", 200, "", 0, size},      // not a valid range: ignored
        {"bytes=0-1,5-6", 200, "", 0, size},  // several ranges: the whole file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        // The engine's range sessions add their own query to segment URLs.
        Fetched reply = fetch(url(kVideoFolder + "seg1.ts?appid=1&rvn=986"), "-H 'Range: " + c.range + "'");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.header("Content-Range"), c.contentRange);
        EXPECT_EQ(reply.body, source.substr(c.first, c.length));
    }
    // curl's own range option, as a client would use it.
    Fetched ranged = fetch(url(kVideoFolder + "seg1.ts"), "-r 188-375");
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.body, source.substr(188, 188));
}

TEST_F(CdnTest, FfprobeReadsTheRecordedSegmentAndTheLivePlaylist) {
    std::string streams;
    ASSERT_EQ(testsupport::runCommand("timeout 30 ffprobe -v error -show_entries stream=codec_name,width,height "
                                      "-of csv=p=0 '" +
                                          url(kVideoFolder + "seg0.ts") + "'",
                                      &streams),
              0);
    EXPECT_NE(streams.find("h264,320,240\n"), std::string::npos) << streams;
    EXPECT_NE(streams.find("aac\n"), std::string::npos) << streams;

    std::string format;
    ASSERT_EQ(testsupport::runCommand("timeout 30 ffprobe -v error -show_entries format=format_name:stream=codec_name "
                                      "-of csv=p=0 '" +
                                          url(kLiveFolder + "live.m3u8") + "'",
                                      &format),
              0);
    EXPECT_NE(format.find("h264"), std::string::npos) << format;
    EXPECT_NE(format.find("aac"), std::string::npos) << format;
    EXPECT_NE(format.find("hls"), std::string::npos) << format;
}

TEST_F(CdnTest, LiveWindowMovesOnWithTheClockAndCyclesRealSegments) {
    const std::string text = fetch(url(kLiveFolder + "live.m3u8")).body;
    MetaData before;
    before.SetChannel(MetaData::kTypeLive, "", "");
    before.SetMetaUrl(url(kLiveFolder + "live.m3u8"));
    before.SetBaseUrl(url(kLiveFolder + "live.m3u8"));
    before.ParseM3u8(text, 0, true);
    ASSERT_EQ(before.segments.size(), 10u);
    EXPECT_EQ(before.GetOrigin().p2pGroupId, "demo-live21.3m3u8_12272000");
    EXPECT_EQ(before.GetHeader().mediaSequence, before.segments.front().id);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    EXPECT_NEAR(static_cast<double>(before.segments.back().id), static_cast<double>(now / 2000 - 1), 2);
    for (size_t i = 0; i < before.segments.size(); ++i) {
        const MetaSegment& segment = before.segments[i];
        SCOPED_TRACE(segment.id);
        if (i > 0) {
            EXPECT_EQ(segment.id, before.segments[i - 1].id + 1);
            // Piece ids never repeat along the stream.
            EXPECT_GT(segment.pieces.front().id, before.segments[i - 1].pieces.back().id);
        }
        // Start times are Unix seconds: segment n starts at n × 2 s.
        EXPECT_NE(text.find("#EXT-ZENTO-SEGMENT-ID:" + std::to_string(segment.id) +
                            "\r\n#EXT-ZENTO-START-TIME:" + std::to_string(segment.id * 2) + ".000\r\n"),
                  std::string::npos);
        EXPECT_EQ(segment.duration, 2000);
        EXPECT_EQ(segment.discontinuity, segment.id % 8 == 0);
        ASSERT_FALSE(segment.paths.empty());
        EXPECT_EQ(segment.paths[0], nodeUrl("/cdn/n2/live/demo-live/" + std::to_string(segment.id) + ".ts"));
        // Segment n is the real file n mod 8, from either node.
        const std::string file =
            testsupport::readFile(kMedia / "live" / ("seg" + std::to_string(segment.id % 8) + ".ts"));
        Fetched fromNode2 = fetch(segment.paths[0]);
        EXPECT_EQ(fromNode2.body, file);
        EXPECT_EQ(verifiedPieces(before, segment, fromNode2.body), static_cast<int>(segment.pieces.size()));
    }
    const int64_t newest = before.segments.back().id;
    EXPECT_EQ(fetch(url(kLiveFolder + std::to_string(newest + 30) + ".ts")).status, 404);  // a minute ahead

    // Real time: a 2 s segment is done within a bounded wait.
    int64_t later = newest;
    for (int i = 0; i < 50 && later == newest; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        later = playlist(url(kLiveFolder + "live.m3u8"), MetaData::kTypeLive).segments.back().id;
    }
    EXPECT_GT(later, newest);

    // The test's clock: moving it a minute on moves the window 30 segments.
    json::Value state = control("advance=60");
    EXPECT_EQ(state["liveClockOffsetMs"].asInt64(), 60000);
    MetaData after = playlist(url(kLiveFolder + "live.m3u8"), MetaData::kTypeLive);
    ASSERT_EQ(after.segments.size(), 10u);
    EXPECT_GE(after.GetHeader().mediaSequence, before.GetHeader().mediaSequence + 30);
    // A segment boundary may pass between the two requests.
    EXPECT_NEAR(static_cast<double>(after.segments.back().id),
                static_cast<double>(state["liveNewestSegment"].asInt64()), 1);
    const MetaSegment& last = after.segments.back();
    EXPECT_EQ(verifiedPieces(after, last, fetch(last.url).body), static_cast<int>(last.pieces.size()));
}

TEST_F(CdnTest, PartsFailOnCommandAndRecover) {
    const std::string scheduler = url("/cdn/gslb/vod/demo");
    json::Value state = control("scheduler=fail&count=2");
    EXPECT_EQ(state["scheduler"]["mode"].asString(), "fail");
    EXPECT_EQ(state["scheduler"]["remaining"].asInt64(), 2);
    EXPECT_EQ(fetch(scheduler).status, 503);
    EXPECT_EQ(fetch(scheduler).status, 503);
    EXPECT_EQ(fetch(scheduler).status, 200);

    struct Case {
        std::string command, path;
        int status;
    };
    const Case cases[] = {
        {"scheduler=fail", "/cdn/gslb/live/demo-live", 503},   {"scheduler=invalid", "/cdn/gslb/vod/demo", 200},
        {"checksum=missing", kVideoFolder + "video.xml", 404}, {"checksum=fail", kVideoFolder + "video.xml", 503},
        {"playlist=fail", kLiveFolder + "live.m3u8", 503},     {"playlist=invalid", kVideoFolder + "video.m3u8", 200},
        {"segments=missing", kVideoFolder + "seg0.ts", 404},   {"segments=invalid", kVideoFolder + "seg0.ts", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        control(c.command);
        Fetched failed = fetch(url(c.path));
        EXPECT_EQ(failed.status, c.status);
        Fetched again = fetch(url(c.path));  // without a count it lasts
        EXPECT_EQ(again.status, c.status);
        if (c.status == 200) {
            json::Value parsed;
            MetaData meta;
            meta.ParseM3u8(again.body, 0, true);
            EXPECT_FALSE(c.path.find("gslb") != std::string::npos && json::parse(parsed, again.body));
            EXPECT_TRUE(meta.segments.empty());
            EXPECT_NE(again.body, testsupport::readFile(kMedia / "vod" / "seg0.ts"));
        }
        control(c.command.substr(0, c.command.find('=')) + "=ok");
        EXPECT_EQ(fetch(url(c.path)).status, 200);
    }

    // A hanging part answers nothing; the client's own time-out ends the wait.
    control("playlist=hang&count=1");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NE(testsupport::runCommand("curl -sS --max-time 1 -o /dev/null '" + url(kVideoFolder + "video.m3u8") +
                                      "' 2>/dev/null"),
              0);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    EXPECT_EQ(fetch(url(kVideoFolder + "video.m3u8")).status, 200);

    // A request naming an unknown switch changes nothing.
    Fetched refused = fetch(url("/demo/control?scheduler=fail&playlist=explode"));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(fetch(scheduler).status, 200);
    EXPECT_EQ(fetch(url("/demo/control?advance=soon")).status, 400);
}

// Paced media comes whole, only slower; the pace can be counted and refused.
TEST_F(CdnTest, MediaIsPacedOnCommand) {
    const std::string source = testsupport::readFile(kMedia / "vod" / "seg2.ts");
    ASSERT_GT(source.size(), 80000u);
    Fetched set = fetch(url("/demo/slow?rate=80000&count=2"));
    ASSERT_EQ(set.status, 200) << set.body;
    const auto started = std::chrono::steady_clock::now();
    Fetched whole = fetch(url(kVideoFolder + "seg2.ts"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(800));
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == source);
    Fetched part = fetch(url(kVideoFolder + "seg2.ts"), "-r 1000-60999");
    EXPECT_EQ(part.status, 206);
    EXPECT_TRUE(part.body == source.substr(1000, 60000));

    for (const char* refused : {"", "?rate=fast", "?rate=-1", "?rate=10&count=x", "?rate=99999999999"}) {
        EXPECT_EQ(fetch(url(std::string("/demo/slow") + refused)).status, 400) << refused;
    }
    EXPECT_EQ(fetch(url("/demo/slow?rate=0")).body, R"({"rate":0,"remaining":-1})");
}

TEST(CdnCommandLine, FailSwitchMakesTheSchedulerFailFromTheStart) {
    DemoServiceProcess service({"--fail", "scheduler"});
    ASSERT_TRUE(service.started());
    std::string code;
    const std::string curl = "curl -sS --max-time 10 -o /dev/null -w '%{http_code}' ";
    testsupport::runCommand(curl + "'" + service.baseUrl() + "/cdn/gslb/vod/demo'", &code);
    EXPECT_EQ(code, "503");
    testsupport::runCommand(curl + "'" + service.baseUrl() + "/demo/control?scheduler=ok'", &code);
    testsupport::runCommand(curl + "'" + service.baseUrl() + "/cdn/gslb/vod/demo'", &code);
    EXPECT_EQ(code, "200");
}

// The live clock moves only between the first and the last instant the
// service can serve; a step past either is refused and changes nothing.
TEST(CdnCommandLine, AdvanceStopsAtTheEdgesOfTheServedInstants) {
    const struct {
        std::string clock, allowed, refused;
    } cases[] = {
        {"9999-12-31T23:50:00Z", "60", "600"},
        {"1970-01-01T00:10:00Z", "-60", "-600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        DemoServiceProcess service({"--clock", c.clock});
        ASSERT_TRUE(service.started());
        const std::string curl = "curl -sS --max-time 10 -w '\\n%{http_code}' '" + service.baseUrl() + "/demo/control";
        std::string reply;
        testsupport::runCommand(curl + "?advance=" + c.allowed + "'", &reply);
        EXPECT_NE(reply.find("\"liveClockOffsetMs\":" + c.allowed + "000,"), std::string::npos) << reply;
        EXPECT_EQ(reply.substr(reply.rfind('\n') + 1), "200") << reply;
        testsupport::runCommand(curl + "?advance=" + c.refused + "'", &reply);
        EXPECT_NE(reply.find("9999-12-31T23:59:59Z"), std::string::npos) << reply;
        EXPECT_EQ(reply.substr(reply.rfind('\n') + 1), "400") << reply;
        testsupport::runCommand(curl + "'", &reply);
        EXPECT_NE(reply.find("\"liveClockOffsetMs\":" + c.allowed + "000,"), std::string::npos) << reply;
    }
}
