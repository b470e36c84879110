#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/common/UrlEncoding.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/HlsServer.h"
#include "engine/entrance/LocalFileResponse.h"
#include "tests/engine/entrance/PlayTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using entrancetest::BodyOf;
using entrancetest::FakeChannel;
using entrancetest::PlayFixture;

const std::string kPlayUrl = "http://cdn.test/vod/a.m3u8";
const std::string kPlayPath = "/play?enc=raw&url=" + kPlayUrl;

class PlayRoutesTest : public ::testing::Test, public PlayFixture {};

TEST_F(PlayRoutesTest, WaitingPlayersAllGetThePlaylistWhenTheChannelReplies) {
    auto first = CurlAsync("'" + url(kPlayPath) + "'");
    auto second = CurlAsync("'" + url(kPlayPath) + "'");
    ASSERT_TRUE(WaitForWaiting(2));
    EXPECT_EQ(OnEngine([&] { return server().GetManager().GetChannelCount(); }), 1u);
    std::shared_ptr<FakeChannel> channel = Channel(kPlayUrl);
    ASSERT_TRUE(channel);
    OnEngine([&] { channel->ReplyToPlayer(200, "OK", "#EXTM3U\n/play/slices/0.ts?id=x&segment=0\n"); });
    for (auto* reply : {&first, &second}) {
        const std::string response = reply->get();
        EXPECT_NE(response.find("HTTP/1.1 200 OK"), std::string::npos) << response;
        EXPECT_NE(response.find("application/x-mpegURL"), std::string::npos) << response;
        EXPECT_EQ(BodyOf(response), "#EXTM3U\n/play/slices/0.ts?id=x&segment=0\n");
    }
    // A player that reloads gets the stored reply at once.
    EXPECT_EQ(BodyOf(Curl("'" + url(kPlayPath) + "'")), "#EXTM3U\n/play/slices/0.ts?id=x&segment=0\n");
}

TEST_F(PlayRoutesTest, ReloadedLivePlaylistFollowsTheBroadcast) {
    const std::string live = "http://cdn.test/live/a.m3u8?stream_id=a";
    const std::string path = "/play?enc=raw&url=" + core::common::UrlEncode(live);
    auto first = CurlAsync("'" + url(path) + "'");
    ASSERT_TRUE(WaitForWaiting(1));
    std::shared_ptr<FakeChannel> channel = Channel(live);
    ASSERT_EQ(channel->kind, logic::base::Channel::kKindLive);
    OnEngine([&] {
        Inside(channel).meta.playerM3u8 = "#EXTM3U\nold\n";
        channel->ReplyToPlayer(200, "OK", "#EXTM3U\nold\n");
        return 0;
    });
    EXPECT_EQ(BodyOf(first.get()), "#EXTM3U\nold\n");
    OnEngine([&] {
        Inside(channel).meta.playerM3u8 = "#EXTM3U\nnew\n";
        return 0;
    });
    EXPECT_EQ(BodyOf(Curl("'" + url(path) + "'")), "#EXTM3U\nnew\n");
}

TEST_F(PlayRoutesTest, AChannelThatCannotOpenAnswersWithItsFailure) {
    auto reply = CurlAsync("'" + url(kPlayPath) + "'");
    ASSERT_TRUE(WaitForWaiting(1));
    std::shared_ptr<FakeChannel> channel = Channel(kPlayUrl);
    OnEngine([&] { channel->ReplyToPlayer(500, "Meta Request Failed", ""); });
    const std::string response = reply.get();
    EXPECT_NE(response.find("HTTP/1.1 500 Meta Request Failed"), std::string::npos) << response;
    EXPECT_EQ(BodyOf(response), "Meta Request Failed");
}

TEST_F(PlayRoutesTest, RedirectAndOverloadAnswers) {
    OnEngine([&] {
        server().GetManager().Open(kPlayUrl, json::Value(json::objectValue), {}, &server(), false);
        return 0;
    });
    std::shared_ptr<FakeChannel> channel = Channel(kPlayUrl);
    OnEngine([&] { channel->ReplyToPlayer(302, "Found", "http://127.0.0.1:9/elsewhere.m3u8"); });
    std::string response = Curl("'" + url(kPlayPath) + "'");
    EXPECT_NE(response.find("HTTP/1.1 302"), std::string::npos) << response;
    EXPECT_NE(response.find("http://127.0.0.1:9/elsewhere.m3u8"), std::string::npos) << response;

    OnEngine([&] {
        Inside(channel).params.overloadProtectEnabled = true;
        Inside(channel).params.overloadProtectValue = 1;
        Inside(channel).reply.overloadErrorText = "{\"overload\":1}";
        return 0;
    });
    response = Curl("'" + url("/play?enc=raw&overLoadProtect=1&url=" + kPlayUrl) + "'");
    EXPECT_NE(response.find("application/json"), std::string::npos) << response;
    EXPECT_EQ(BodyOf(response), "{\"overload\":1}");
}

// The wrapper asks with "overLoadProtect=1" for the JSON answer and the
// player asks for the playlist, in either order and on a channel either may
// have opened (a player that swapped the stream back opens it unprotected):
// each request gets the answer it asked for.
TEST_F(PlayRoutesTest, EachPlayRequestGetsTheAnswerItAskedFor) {
    const std::string protectedPath = "/play?enc=raw&overLoadProtect=1&url=" + kPlayUrl;
    const std::string playlist = "#EXTM3U\n/play/slices/0.ts?id=x&segment=0\n";
    const std::string json = "{\"errCode\":0}";
    std::vector<std::future<std::string>> parked;
    for (const std::string& path : {kPlayPath, protectedPath, kPlayPath}) {
        parked.push_back(CurlAsync("'" + url(path) + "'"));
        ASSERT_TRUE(WaitForWaiting(parked.size()));
    }
    std::shared_ptr<FakeChannel> channel = Channel(kPlayUrl);
    OnEngine([&] {
        Inside(channel).open.attempts.gslbServerErrorCode = 0;  // the scheduler's success
        channel->ReplyToPlayer(200, "OK", playlist);
    });
    const std::string expected[] = {playlist, json, playlist};
    for (size_t i = 0; i < parked.size(); ++i) EXPECT_EQ(BodyOf(parked[i].get()), expected[i]) << i;

    EXPECT_EQ(BodyOf(Curl("'" + url(protectedPath) + "'")), json);
    EXPECT_EQ(BodyOf(Curl("'" + url(kPlayPath) + "'")), playlist);
}

TEST_F(PlayRoutesTest, RefusedChannelAnswersWithOverflowText) {
    OnEngine([&] {
        server().GetManager().defaultMultiMode = true;
        dynamic_cast<entrancetest::FakeManager&>(server().GetManager()).refuseOpen = true;
        return 0;
    });
    std::string response = Curl("'" + url(kPlayPath) + "'");
    EXPECT_NE(response.find("HTTP/1.1 403 Forbidden"), std::string::npos) << response;
    const uint32_t capacity = OnEngine([&] { return server().GetManager().channelCapacity; });
    EXPECT_EQ(BodyOf(response), "403 - Channels overflow, multi(yes), now 0, max count " + std::to_string(capacity));
    // A slice of an unknown channel that cannot open is not found.
    response = Curl("'" + url("/play/slices/1.ts?id=none&segment=1&enc=raw&url=" + kPlayUrl) + "'");
    EXPECT_NE(response.find("HTTP/1.1 404 Channel Not Found"), std::string::npos) << response;
}

TEST_F(PlayRoutesTest, StopPauseResumeAnswerByChannelPresence) {
    OnEngine([&] {
        server().GetManager().Open(kPlayUrl, json::Value(json::objectValue), {}, &server(), false);
        return 0;
    });
    const std::string query = "?enc=raw&url=" + kPlayUrl;
    EXPECT_EQ(BodyOf(Curl("'" + url("/play/pause" + query) + "'")), "Pause OK");
    EXPECT_EQ(BodyOf(Curl("'" + url("/play/resume" + query) + "'")), "Resume OK");
    EXPECT_EQ(BodyOf(Curl("'" + url("/play/stop" + query) + "'")), "Stop OK");
    const std::string again = Curl("'" + url("/play/stop" + query) + "'");
    EXPECT_NE(again.find("HTTP/1.1 404 Not Found"), std::string::npos);
    EXPECT_EQ(BodyOf(again), "404 - Channel Close Failed");
    EXPECT_EQ(BodyOf(Curl("'" + url("/play/pause" + query) + "'")), "404 - Channel Pause Failed");
    EXPECT_EQ(BodyOf(Curl("'" + url("/play/resume" + query) + "'")), "404 - Channel Resume Failed");
}

// A play request parked on a channel that goes away under it, because
// another stream took the one channel or because of a stop, gets the
// route's refusal at once, never a bare close.
TEST_F(PlayRoutesTest, PlayersWaitingOnAClosedChannelAreRefused) {
    const std::string other = "http://cdn.test/vod/b.m3u8";
    const std::string capacity = std::to_string(OnEngine([&] { return server().GetManager().channelCapacity; }));
    auto first = CurlAsync("'" + url(kPlayPath) + "'");
    ASSERT_TRUE(WaitForWaiting(1));
    auto second = CurlAsync("'" + url("/play?enc=raw&url=" + other) + "'");
    std::string refused = first.get();
    EXPECT_NE(refused.find("HTTP/1.1 403 Forbidden"), std::string::npos) << refused;
    EXPECT_EQ(BodyOf(refused), "403 - Channels overflow, multi(no), now 1, max count " + capacity);
    ASSERT_TRUE(WaitForWaiting(1));

    EXPECT_EQ(BodyOf(Curl("'" + url("/play/stop?enc=raw&url=" + other) + "'")), "Stop OK");
    refused = second.get();
    EXPECT_NE(refused.find("HTTP/1.1 403 Forbidden"), std::string::npos) << refused;
    EXPECT_EQ(BodyOf(refused), "403 - Channels overflow, multi(no), now 0, max count " + capacity);
    EXPECT_TRUE(WaitForWaiting(0));
}

TEST_F(PlayRoutesTest, CacheServesKnownKeysWithTheirMime) {
    OnEngine([&] {
        server().GetEnvironment().SetKeyData("k1", "{\"a\":1}");
        return 0;
    });
    std::string response = Curl("'" + url("/play/caches/x.json?key=k1&mime=application/json") + "'");
    EXPECT_NE(response.find("Content-Type: application/json"), std::string::npos) << response;
    EXPECT_EQ(BodyOf(response), "{\"a\":1}");
    response = Curl("'" + url("/play/cache?key=missing") + "'");
    EXPECT_NE(response.find("HTTP/1.1 404 Not Found"), std::string::npos);
    EXPECT_NE(response.find("text/plain"), std::string::npos);
    EXPECT_EQ(BodyOf(response), "Cache Not Found");
}

TEST_F(PlayRoutesTest, LocalFilesAndRewrittenPlaylists) {
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    OnEngine([&] {
        server().localFileFolders = {folder};
        return 0;
    });
    testsupport::writeFile(dir / "list.m3u8", "#EXTM3U\n  seg1.ts \n\nhttp://cdn.test/x.ts\n/abs/seg2.ts\n");
    testsupport::writeFile(dir / "b.mkv", "x");
    const std::string list = core::common::UrlEncode(folder + "/list.m3u8");

    std::string response = Curl("'" + url("/play/local?file=" + list) + "'");
    EXPECT_NE(response.find("application/octet-stream"), std::string::npos) << response;
    EXPECT_EQ(BodyOf(response), "#EXTM3U\n  seg1.ts \n\nhttp://cdn.test/x.ts\n/abs/seg2.ts\n");

    response = Curl("'" + url("/play/locals/list.m3u8?file=" + list) + "'");
    EXPECT_NE(response.find("application/x-mpegURL"), std::string::npos) << response;
    EXPECT_EQ(BodyOf(response), "#EXTM3U\r\n/play/locals/1.ts?file=" + core::common::UrlEncode(folder + "/seg1.ts") +
                                    "\r\n\r\nhttp://cdn.test/x.ts\r\n/play/locals/2.ts?file=" +
                                    core::common::UrlEncode("/abs/seg2.ts") + "\r\n");
}

TEST_F(PlayRoutesTest, LocalFilesComeOnlyAsRegularFilesFromTheAllowedFolders) {
    testsupport::TempDir dir;
    testsupport::TempDir outside;
    const std::string folder = dir.path().string();
    OnEngine([&] {
        server().localFileFolders = {folder};
        return 0;
    });
    testsupport::writeFile(dir / "b.mkv", "x");
    testsupport::writeFile(outside / "o.ts", "outside");
    ASSERT_EQ(0, mkfifo((dir / "pipe.ts").c_str(), 0600));
    std::filesystem::create_symlink("/etc/passwd", dir / "passwd.ts");
    std::filesystem::create_symlink(outside / "o.ts", dir / "link.ts");
    auto file = [&](const std::string& path) { return "?file=" + core::common::UrlEncode(path); };
    const struct {
        std::string query;
        const char* status;
    } refusals[] = {
        {"", "HTTP/1.1 404 File Path Empty"},
        {file(folder + "/b.mkv"), "HTTP/1.1 403 File Extension Not Allow"},
        {file(folder + "/none.ts"), "HTTP/1.1 404 File Not Found"},
        {file(folder + "/pipe.ts"), "HTTP/1.1 403 File Type Not Allow"},
        {file(folder + "/passwd.ts"), "HTTP/1.1 403 File Path Not Allow"},
        {file(folder + "/link.ts"), "HTTP/1.1 403 File Path Not Allow"},
        {file((outside / "o.ts").string()), "HTTP/1.1 403 File Path Not Allow"},
        {file(folder + "/../" + outside.path().filename().string() + "/o.ts"), "HTTP/1.1 403 File Path Not Allow"},
    };
    for (const auto& refusal : refusals) {
        // A second request is answered while the first is refused.
        auto first = CurlAsync("'" + url("/play/local" + refusal.query) + "'");
        auto second = CurlAsync("'" + url("/play/cache?key=none") + "'");
        const std::string response = first.get();
        EXPECT_NE(response.find(refusal.status), std::string::npos) << refusal.query << response;
        EXPECT_NE(second.get().find("Cache Not Found"), std::string::npos) << refusal.query;
    }
}

// However a path inside a folder is written (repeated slashes, "." and
// "..", through a link to the folder) the same file comes with the same
// head; a path whose ".." climbs out of a missing folder is not found, as
// resolving it finds.
TEST_F(PlayRoutesTest, LocalFilePathsAreJudgedWhereTheyLead) {
    testsupport::TempDir dir;
    testsupport::TempDir links;
    const std::string folder = dir.path().string();
    OnEngine([&] {
        server().localFileFolders = {folder};
        return 0;
    });
    testsupport::writeFile(dir / "a.ts", "media");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory_symlink(dir.path(), links / "folder");
    const struct {
        std::string file;
        const char* status;
    } cases[] = {
        {folder + "/a.ts", "200 OK"},
        {folder + "//a.ts", "200 OK"},
        {folder + "/./a.ts", "200 OK"},
        {folder + "/sub/../a.ts", "200 OK"},
        {(links / "folder" / "a.ts").string(), "200 OK"},
        {folder + "/missing/../a.ts", "404 File Not Found"},
    };
    for (const auto& c : cases) {
        const std::string response =
            Curl("-i '" + url("/play/locals/1.ts?file=" + core::common::UrlEncode(c.file)) + "'");
        EXPECT_EQ(response.rfind(std::string("HTTP/1.1 ") + c.status + "\r\n", 0), 0u) << c.file << response;
        if (std::string(c.status) != "200 OK") continue;
        EXPECT_EQ(BodyOf(response), "media") << c.file;
        EXPECT_TRUE(std::regex_search(response, std::regex("^HTTP/1.1 200 OK\r\nServer: SuperNode HLS/[0-9.]+\r\n"
                                                           "Date: [^\r]+\r\nLast-Modified: [^\r]+\r\n"
                                                           "Connection: close\r\nContent-Length: 5\r\n"
                                                           "Content-Type: application/octet-stream\r\n\r\n")))
            << c.file << response;
    }
}

// The folders' resolved paths are kept between requests, but a folder that
// is a link follows the link as it is now: once it leads elsewhere, files of
// its old target are refused and those of the new one served.
TEST_F(PlayRoutesTest, AFolderThatIsALinkIsFollowedAsItIsNow) {
    testsupport::TempDir first;
    testsupport::TempDir second;
    testsupport::TempDir links;
    testsupport::writeFile(first / "a.ts", "first");
    testsupport::writeFile(second / "a.ts", "second");
    const std::filesystem::path folder = links / "media";
    std::filesystem::create_directory_symlink(first.path(), folder);
    OnEngine([&] {
        server().localFileFolders = {folder.string()};
        return 0;
    });
    auto fetch = [&](const std::filesystem::path& file) {
        return Curl("-i '" + url("/play/locals/1.ts?file=" + core::common::UrlEncode(file.string())) + "'");
    };
    EXPECT_EQ(BodyOf(fetch(first / "a.ts")), "first");
    EXPECT_EQ(BodyOf(fetch(folder / "a.ts")), "first");

    std::filesystem::remove(folder);
    std::filesystem::create_directory_symlink(second.path(), folder);
    const std::string refused = fetch(first / "a.ts");
    EXPECT_EQ(refused.rfind("HTTP/1.1 403 File Path Not Allow\r\n", 0), 0u) << refused;
    EXPECT_EQ(BodyOf(fetch(second / "a.ts")), "second");
    EXPECT_EQ(BodyOf(fetch(folder / "a.ts")), "second");

    // A folder missing at first counts once it is there.
    std::filesystem::remove(folder);
    EXPECT_EQ(fetch(second / "a.ts").rfind("HTTP/1.1 403 File Path Not Allow\r\n", 0), 0u);
    std::filesystem::create_directory_symlink(second.path(), folder);
    EXPECT_EQ(BodyOf(fetch(second / "a.ts")), "second");
}

// A "%00" once let "/secret%00.ts" pass the extension check and then read
// "/secret": every route refuses a NUL byte before it looks at the query.
TEST_F(PlayRoutesTest, NulByteInAQueryValueIsRefused) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "secret", "do not serve");
    const std::string secret = core::common::UrlEncode((dir / "secret").string());
    const std::string requests[] = {
        "/play/local?file=" + secret + "%00.ts",
        "/play/locals/1.ts?file=" + secret + "%00.ts",
        "/play?enc=raw&url=http%3A%2F%2Fcdn.test%2Fa.m3u8%00x",
    };
    for (const std::string& request : requests) {
        const std::string response = Curl("'" + url(request) + "'");
        EXPECT_EQ(response.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << request << response;
        EXPECT_EQ(response.find("do not serve"), std::string::npos) << request;
    }
    EXPECT_EQ(OnEngine([&] { return server().GetManager().GetChannelCount(); }), 0u);
}

TEST_F(PlayRoutesTest, LargeLocalMediaStreamsWhole) {
    testsupport::TempDir dir;
    OnEngine([&] {
        server().localFileFolders = {dir.path().string()};
        return 0;
    });
    std::string media(3 * 1048576 + 17, 'a');
    for (size_t i = 0; i < media.size(); ++i) media[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    testsupport::writeFile(dir / "big.ts", media);
    const std::string response =
        Curl("'" + url("/play/locals/1.ts?file=" + core::common::UrlEncode((dir / "big.ts").string())) + "'");
    EXPECT_NE(response.find("Content-Length: " + std::to_string(media.size())), std::string::npos);
    EXPECT_TRUE(BodyOf(response) == media);

    // Past the playlist limit media still goes out whole (a sparse file).
    const int64_t huge = core::entrance::LocalFileResponse::kMaxPlaylistBytes + 4099;
    testsupport::writeFile(dir / "huge.ts", "");
    std::filesystem::resize_file(dir / "huge.ts", huge);
    const std::string sizes =
        Curl("-o /dev/null -w '%{size_download}' '" +
             url("/play/locals/1.ts?file=" + core::common::UrlEncode((dir / "huge.ts").string())) + "'");
    EXPECT_EQ(sizes, std::to_string(huge));
}

TEST_F(PlayRoutesTest, SeekFindsTheChannelThroughALocalPlayUrl) {
    OnEngine([&] {
        server().GetManager().Open(kPlayUrl, json::Value(json::objectValue), {}, &server(), false);
        return 0;
    });
    EXPECT_TRUE(OnEngine([&] { return server().SeekChannel(url(kPlayPath), 12.3456); }));
    EXPECT_TRUE(OnEngine([&] { return server().SeekChannel(kPlayUrl, 1); }));
    EXPECT_EQ(Channel(kPlayUrl)->seeks, (std::vector<int64_t>{12345, 1000}));
    EXPECT_FALSE(OnEngine([&] { return server().SeekChannel("http://cdn.test/none.m3u8", 1); }));
}

}  // namespace
