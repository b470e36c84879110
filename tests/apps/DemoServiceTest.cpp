#include <signal.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpSession.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/FreePort.h"
#include "tests/support/TestSupport.h"

using appstest::DemoServiceProcess;
using Json = nlohmann::json;

namespace {

struct Answer {
    bool done = false;
    bool onMainLoop = false;
    net::HttpResult result;
};

net::HttpSession::Completion keepIn(Answer& answer) {
    return [&answer](const net::HttpTaskPtr&, const net::HttpResult& result) {
        answer.done = true;
        answer.onMainLoop = foundation::RunLoop::main().isLoopThread();
        answer.result = result;
    };
}

// The service's JSON answer to a GET, as curl receives it.
Json askJson(const DemoServiceProcess& service, const std::string& pathAndQuery) {
    std::string body;
    testsupport::runCommand("curl -s --noproxy '*' --max-time 10 '" + service.baseUrl() + pathAndQuery + "'", &body);
    return Json::parse(body, nullptr, false);
}

}  // namespace

TEST(DemoService, GetWithQueryAndHeaderArrivesAsSentAndTheReplyReachesTheMainLoop) {
    DemoServiceProcess service;
    ASSERT_TRUE(service.started());
    const std::string deviceInfo = "buildModel=iPad5,3&deviceName=张三的 iPad&nowTime=20150601203000";
    net::HttpSession session(service.baseUrl());
    session.setRequestModifier([&](net::HttpRequest& request) { request.headers.set("DEVICE_INFO", deviceInfo); });

    Answer answer;
    session.GET("/sms/ipad/v1/menus/3018", {{"caller", "1014"}, {"page", "2"}, {"q", "a b&c='d'"}}, keepIn(answer));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return answer.done; }, 10));
    EXPECT_TRUE(answer.onMainLoop);
    ASSERT_TRUE(answer.result.ok()) << answer.result.error->description();
    ASSERT_TRUE(answer.result.json);
    const Json& reply = *answer.result.json;
    EXPECT_EQ(reply["code"], 200);
    ASSERT_EQ(reply["data"]["items"].size(), 3u);
    EXPECT_EQ(reply["data"]["items"][0]["name"], "推荐");

    Json logged = Json::parse(service.logLine(0));
    EXPECT_EQ(logged["method"], "GET");
    EXPECT_EQ(logged["path"], "/sms/ipad/v1/menus/3018");
    EXPECT_EQ(logged["params"], (Json{{"caller", "1014"}, {"page", "2"}, {"q", "a b&c='d'"}}));
    EXPECT_EQ(logged["headers"]["DEVICE_INFO"], deviceInfo);
}

TEST(DemoService, RelativeInterfacePathAndUnknownPathsGetTheirEnvelopes) {
    DemoServiceProcess service;
    ASSERT_TRUE(service.started());
    net::HttpSession session(service.baseUrl() + "/");

    Answer config, unknown;
    session.GET("sms/app/v1/configs", {{"caller", "1014"}, {"version", "1"}}, keepIn(config));
    session.GET("/sms/ipad/v1/nothing/here", {{"caller", "1014"}}, keepIn(unknown));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return config.done && unknown.done; }, 10));
    ASSERT_TRUE(config.result.ok() && config.result.json);
    EXPECT_EQ((*config.result.json)["data"]["data"]["korvanta_ipad_version"], "1.0.0");
    ASSERT_TRUE(unknown.result.ok() && unknown.result.json);
    EXPECT_EQ(*unknown.result.json, (Json{{"code", 404}, {"msg", "no such interface: /sms/ipad/v1/nothing/here"}}));
}

TEST(DemoService, EveryFixtureRouteAnswersAValidEnvelopeToCurlAndPython) {
    DemoServiceProcess service;
    ASSERT_TRUE(service.started());
    testsupport::TempDir replies;
    auto routes = Json::parse(testsupport::readFile(testsupport::sourceDir() / "testdata/demo-service/routes.json"));
    ASSERT_GE(routes["routes"].size(), 5u);
    std::string files;
    for (size_t i = 0; i < routes["routes"].size(); ++i) {
        std::string path = routes["routes"][i]["path"];
        // A route that names query pairs answers only with them.
        std::string query = "?caller=1014";
        const Json pairs = routes["routes"][i].value("query", Json::object());
        for (const auto& [name, value] : pairs.items()) query += "&" + name + "=" + value.get<std::string>();
        std::string file = (replies / std::to_string(i)).string();
        ASSERT_EQ(testsupport::runCommand("curl -sS --max-time 5 -o '" + file + "' '" + service.baseUrl() + path +
                                          query + "'"),
                  0)
            << path;
        files += " '" + file + "'";
    }
    std::string output;
    ASSERT_EQ(testsupport::runCommand("python3 -c 'import json,sys\n"
                                      "for f in sys.argv[1:]:\n"
                                      "  d = json.load(open(f))\n"
                                      "  print(d[\"code\"], \"data\" in d, \"timestamp\" in d)'" +
                                          files,
                                      &output),
              0);
    std::string expected;
    for (size_t i = 0; i < routes["routes"].size(); ++i) expected += "200 True True\n";
    EXPECT_EQ(output, expected);
}

namespace {

// Runs the main job on the existing build; environment assignments go first.
// Each run writes its pictures into a folder of its own, so two runs side by
// side never read each other's half-written PNG.
int runScript(const std::string& environment, std::string& output) {
    testsupport::TempDir pictures;
    return testsupport::runCommand(environment + " SKIP_BUILD=1 BUILD_DIR='" + std::string(WN_TEST_BUILD_DIR) +
                                       "' PICTURE_DIR='" + pictures.path().string() + "' '" +
                                       (testsupport::sourceDir() / "scripts/run").string() + "' 2>&1",
                                   &output);
}

}  // namespace

TEST(DemoService, RunScriptStartsAndStopsTheServiceCleanly) {
    std::string output;
    int status = runScript("", output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("\"korvanta_ipad_version\": \"1.0.0\""), std::string::npos) << output;
    EXPECT_NE(output.find("the built road ends here"), std::string::npos);
    // The walk reached the NBA match's page, its video and its live-text page,
    // with no picture missing on either screen.
    EXPECT_NE(output.find("  tabs: 图文, 新闻"), std::string::npos) << output;
    EXPECT_NE(output.find("match page: the picture shows"), std::string::npos) << output;
    EXPECT_NE(output.find("  图文: \"图文直播 60202\""), std::string::npos) << output;
    // The News tab, from the root tab bar: the pane of the picked article
    // and the first picture of a video article in the player strip.
    EXPECT_NE(output.find("news tab: tapped 新闻 in the tab bar"), std::string::npos) << output;
    EXPECT_NE(output.find("  title block: 主队主场力克客队 锁定小组第一"), std::string::npos) << output;
    EXPECT_NE(output.find("  related news: 第3条新闻"), std::string::npos) << output;
    EXPECT_NE(output.find("news page: the player plays 20412"), std::string::npos) << output;
    // A card of the match page's 新闻 tab opens its news page, which plays
    // the article's video, and leads back to the match page. A sanitized
    // build may be too slow for the video on a loaded machine: the walk then
    // says so and still goes on.
    EXPECT_NE(output.find("  the news page shows \"第3条新闻"), std::string::npos) << output;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    EXPECT_TRUE(output.find("  the video plays with a picture") != std::string::npos ||
                output.find("  the video did not play: ") != std::string::npos)
        << output;
#else
    EXPECT_NE(output.find("  the video plays with a picture"), std::string::npos) << output;
#endif
    EXPECT_NE(output.find("  back on the match page of 9202"), std::string::npos) << output;
    EXPECT_EQ(output.find("crossed boxes ("), std::string::npos) << output;
    std::smatch stopped;
    ASSERT_TRUE(std::regex_search(output, stopped, std::regex("demo service stopped \\(pid ([0-9]+)\\)"))) << output;
    errno = 0;
    EXPECT_EQ(kill(std::stoi(stopped[1]), 0), -1);  // the service is gone
    EXPECT_EQ(errno, ESRCH);
}

// A service that is slow to start writes its first line in pieces: the
// script must wait for the whole line, not take the digits written so far.
TEST(DemoService, RunScriptWaitsForTheWholeFirstLineOfASlowService) {
    testsupport::TempDir dir;
    auto slow = dir / "slow-service";
    testsupport::writeFile(slow,
                           "#!/usr/bin/env bash\n"
                           "out=$(mktemp)\n"
                           "'" WN_DEMO_SERVICE_BINARY
                           "' \"$@\" >\"$out\" &\n"
                           "pid=$!\n"
                           "trap 'kill -TERM $pid; wait $pid; rm -f \"$out\"; exit 0' TERM\n"
                           "until IFS= read -r line <\"$out\"; do sleep 0.05; done\n"
                           "sleep 0.5\n"
                           "printf '%s' \"${line:0:24}\"\n"
                           "sleep 0.5\n"
                           "printf '%s\\n' \"${line:24}\"\n"
                           "wait $pid\n");
    std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
    std::string output;
    EXPECT_EQ(runScript("DEMO_SERVICE='" + slow.string() + "'", output), 0) << output;
    EXPECT_NE(output.find("\"korvanta_ipad_version\": \"1.0.0\""), std::string::npos) << output;
    EXPECT_NE(output.find("demo service stopped"), std::string::npos) << output;
}

// The news page opened from the match page's 新闻 tab whose video cannot
// play: the walk says why, still writes the page's picture, goes back to
// the match page and ends well, so one video does not fail the whole run.
TEST(DemoService, NewsFromMatchSaysWhenItsVideoDoesNotPlayAndStillGoesBack) {
    testsupport::TempDir dir;
    const auto data = dir / "service";
    std::filesystem::copy(testsupport::sourceDir() / "testdata/demo-service", data,
                          std::filesystem::copy_options::recursive);
    // Every on-demand video is refused by the stream scheduler.
    testsupport::writeFile(data / "stream/vod.json",
                           R"({"code": 200, "timestamp": 1772451300, "data": {"status": 10001, "infos": {}}})");
    appstest::DemoServiceProcess service({"--data", data.string()});
    ASSERT_TRUE(service.started());
    const auto picture = dir / "news-from-match.png";
    std::string output;
    const int status = testsupport::runCommand(
        "WN_HOME='" + (dir / "home").string() + "' timeout 170 '" WN_WNAPP_BINARY "' --base '" + service.baseUrl() +
            "' --open-match 9202 --dump-after 120 --news-screenshot '" + (dir / "match-news.png").string() +
            "' --news-from-match-screenshot '" + picture.string() + "' 2>/dev/null",
        &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("news from match: the video did not play: the player failed with error 10001\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("news from match: the video plays"), std::string::npos) << output;
    EXPECT_NE(output.find("news from match: back on the match page of 9202"), std::string::npos) << output;
    EXPECT_GT(std::filesystem::file_size(picture), 0u);
}

namespace {

// 2026-03-02 16:00:30 UTC, half a minute into 3 March in Asia/Shanghai.
constexpr const char* kClock = "2026-03-02T16:00:30Z";
constexpr long long kClockSeconds = 1772467230;

// Today's date in UTC, "yyyy-MM-dd".
std::string todayInUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    gmtime_r(&now, &fields);
    char text[16];
    std::strftime(text, sizeof text, "%F", &fields);
    return text;
}

}  // namespace

TEST(DemoService, TimeScheduleBroadcastAndCdnAnswerTheClockSet) {
    DemoServiceProcess service({"--clock", kClock}, {"TZ=UTC"});
    ASSERT_TRUE(service.started());
    const Json time = askJson(service, "/time");
    ASSERT_TRUE(time["stime"].is_number_integer()) << time;
    // The clock runs on from the instant set; a loaded machine may take a while.
    EXPECT_GE(time["stime"].get<long long>(), kClockSeconds);
    EXPECT_LT(time["stime"].get<long long>(), kClockSeconds + 60);

    const Json cdn = askJson(service, "/cdn/gslb/live/demo-live");
    ASSERT_TRUE(cdn["curtime"].is_number_integer()) << cdn;
    EXPECT_GE(cdn["curtime"].get<long long>(), kClockSeconds);
    EXPECT_LT(cdn["curtime"].get<long long>(), kClockSeconds + 60);

    // The schedule's today is the clock's day in the service's zone.
    const Json episode = askJson(service, "/sms/ipad/v1/episodes/9201?caller=1014");
    EXPECT_EQ(episode["data"]["matchTime"], "20260302000500") << episode;

    // The broadcast began an hour and a half before the service's clock
    // started, in the zone its start is meant in.
    const Json live = askJson(service, "/sms/app/v1/play2/live?liveid=demo-live");
    EXPECT_EQ(live["data"]["liveStartTime"], "2026-03-02 22:30:30") << live;
}

// A stream fixture whose start time is no number of minutes stops the
// service at its start, naming the file.
TEST(DemoService, AStartTimeOfNoMinutesInAStreamFixtureIsRefused) {
    testsupport::TempDir dir;
    const auto data = dir / "service";
    std::filesystem::copy(testsupport::sourceDir() / "testdata/demo-service", data,
                          std::filesystem::copy_options::recursive);
    for (const char* start : {"{start-m}", "{start-90}", "{start-9x0m}", "{start-99999999m}"}) {
        testsupport::writeFile(data / "stream/live.json",
                               std::string(R"({"code": 200, "data": {"status": 10000, "liveStartTime": ")") + start +
                                   R"(", "infos": {}}})");
        std::string output;
        EXPECT_EQ(testsupport::runCommand(
                      "'" + DemoServiceProcess::binary().string() + "' --port 0 --data '" + data.string() + "' 2>&1",
                      &output),
                  1)
            << start;
        EXPECT_NE(output.find("stream/live.json: \"{start-\" must be followed by minutes"), std::string::npos)
            << start << ": " << output;
    }
}

// scripts/run's match walk (quality switch, then the live bar dragged a
// minute back) with the service's clock half a minute past midnight in
// Asia/Shanghai, where the broadcast's day begins. Both programs run in UTC,
// and the clock is set on the device's today, so the live hall lists the
// match; a walk that crossed midnight UTC meanwhile is run once more.
TEST(DemoService, TheMatchWalkShiftsTimeAtTheStartOfTheBroadcastDay) {
    std::string output;
    int status = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string day = todayInUtc();
        DemoServiceProcess service({"--clock", day + "T16:00:30Z"}, {"TZ=UTC"});
        ASSERT_TRUE(service.started());
        testsupport::TempDir home;
        status = testsupport::runCommand("TZ=UTC WN_HOME='" + home.path().string() +
                                             "' timeout 200 '" WN_WNAPP_BINARY "' --base '" + service.baseUrl() +
                                             "' --open-match 9202 --dump-after 120 --watch 5 --switch-quality 1"
                                             " --time-shift 60 2>&1",
                                         &output);
        if (todayInUtc() == day) break;
    }
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("\ntime shift: playing\n"), std::string::npos) << output;
}

// A port or clock the service cannot have ends it with exit 2 and a line
// that names the option and the value, never a service on some other port.
TEST(DemoService, BadArgumentsExitTwoWithALineNamingThem) {
    const struct {
        std::string arguments;
        std::string line;
    } cases[] = {
        {"--port abc", "demo-service: --port takes a number from 0 to 65535, not \"abc\"\n"},
        {"--port 80abc", "demo-service: --port takes a number from 0 to 65535, not \"80abc\"\n"},
        {"--port 65536", "demo-service: --port takes a number from 0 to 65535, not \"65536\"\n"},
        {"--port 4294967297", "demo-service: --port takes a number from 0 to 65535, not \"4294967297\"\n"},
        {"--port -1", "demo-service: --port takes a number from 0 to 65535, not \"-1\"\n"},
        {"--port ''", "demo-service: --port takes a number from 0 to 65535, not \"\"\n"},
        {"--port", "demo-service: --port needs a value\n"},
        {"--port 0 --clock '2026-03-02 16:00:30'",
         "demo-service: --clock takes a UTC time as YYYY-MM-DDTHH:MM:SSZ, not \"2026-03-02 16:00:30\"\n"},
        {"--port 0 --clock 2026-02-30T16:00:30Z",
         "demo-service: --clock takes a UTC time as YYYY-MM-DDTHH:MM:SSZ, not \"2026-02-30T16:00:30Z\"\n"},
        // Instants before 1970 or past year 9999 have no Unix seconds or four-digit year to serve.
        {"--port 0 --clock 1969-12-31T23:59:59Z",
         "demo-service: --clock takes an instant from 1970-01-01T00:00:00Z to 9999-12-31T23:59:59Z, not "
         "\"1969-12-31T23:59:59Z\"\n"},
        {"--port 0 --clock 10000-01-01T00:00:00Z",
         "demo-service: --clock takes an instant from 1970-01-01T00:00:00Z to 9999-12-31T23:59:59Z, not "
         "\"10000-01-01T00:00:00Z\"\n"},
        {"--port 0 --clock 300000000-01-01T00:00:00Z",
         "demo-service: --clock takes an instant from 1970-01-01T00:00:00Z to 9999-12-31T23:59:59Z, not "
         "\"300000000-01-01T00:00:00Z\"\n"},
        {"--port 0 --colour red", "demo-service: unknown option \"--colour\"\n"},
    };
    for (const auto& c : cases) {
        std::string output;
        // A service that took the value as some port would serve until the time-out.
        EXPECT_EQ(testsupport::runCommand(
                      "timeout 10 '" + DemoServiceProcess::binary().string() + "' " + c.arguments + " 2>&1 </dev/null",
                      &output),
                  2)
            << c.arguments << ": " << output;
        EXPECT_EQ(output.substr(0, output.find('\n') + 1), c.line) << c.arguments;
    }
}

// A port given whole is the one the service binds and names.
TEST(DemoService, ListensOnThePortItIsGiven) {
    std::string named;
    uint16_t port = 0;
    // Another program may take the free port first; a second one is asked for then.
    for (int attempt = 0; attempt < 3 && named.empty(); ++attempt) {
        port = testsupport::freeLoopbackPort();
        DemoServiceProcess service({"--port", std::to_string(port)});
        if (service.started()) named = service.baseUrl();
    }
    EXPECT_EQ(named, "http://127.0.0.1:" + std::to_string(port));
}

TEST(DemoService, DeviceInfoEndpointAcceptsOnlyADeviceInfoMessage) {
    DemoServiceProcess service;
    ASSERT_TRUE(service.started());
    const std::string post = "curl -s --data-binary @- -H 'Content-Type: application/x-protobuf' " + service.baseUrl() +
                             "/dp/proto/writeDataInfo.do";
    const std::string encode = "protoc --encode=deviceinfo.DataInfoEntity -I '" +
                               (testsupport::sourceDir() / "analytics").string() + "' DataInfo.proto";
    struct Case {
        const char* what;
        std::string body;  // a shell command writing the request body
        Json code;
    };
    const Case cases[] = {
        {"a full message", "printf 'uuid: \"A1\" platform: \"iOS\" extField20: \"x\"' | " + encode, "200"},
        {"no device id", "printf '\\062\\003iOS'", 400},  // only field 6
        {"not a message", "printf '\\377\\377\\377'", 400},
    };
    for (const auto& c : cases) {
        std::string reply;
        ASSERT_EQ(testsupport::runCommand(c.body + " | " + post, &reply), 0) << c.what;
        auto answer = Json::parse(reply, nullptr, false);
        ASSERT_TRUE(answer.is_object()) << c.what << ": " << reply;
        EXPECT_EQ(answer["code"], c.code) << c.what;
    }
}

// The websocket P2P tracker: each caller hears of the others in its group,
// by the address it announced and the port at the end of its pid.
TEST(DemoService, TrackerListsTheOtherMembersOfTheCallersGroup) {
    DemoServiceProcess service;
    ASSERT_TRUE(service.started());
    const auto ask = [&service](const std::string& query) { return askJson(service, "/rvn?" + query); };
    const Json first = ask("ckey=g1&pid=33-aaaa-1443-1443&inip=127.0.0.2");
    EXPECT_EQ(first["status"], 200);
    EXPECT_EQ(first["peerlist"].size(), 0u);
    ask("ckey=g2&pid=33-cccc-1443-1443&inip=127.0.0.4");
    const Json second = ask("ckey=g1&pid=33-bbbb-1444-20000&inip=127.0.0.3&outip=127.0.0.5");
    EXPECT_EQ(second["host"], "127.0.0.5");
    ASSERT_EQ(second["peerlist"].size(), 1u);
    EXPECT_EQ(second["peerlist"][0]["peerid"], "aaaa");
    EXPECT_EQ(second["peerlist"][0]["userip"], "127.0.0.2");
    EXPECT_EQ(second["peerlist"][0]["pport"], 1443);
    const Json again = ask("ckey=g1&pid=33-aaaa-1443-1443&inip=127.0.0.2");
    ASSERT_EQ(again["peerlist"].size(), 1u);
    EXPECT_EQ(again["peerlist"][0]["userip"], "127.0.0.5");
    EXPECT_EQ(again["peerlist"][0]["pport"], 20000);
    EXPECT_EQ(again["peerlist"][0]["inport"], 1444);
    for (const char* bad : {"pid=33-aaaa-1443-1443", "ckey=g1&pid=33-aaaa-x-1", "ckey=g1&pid=33--1-1", "ckey=g1"}) {
        EXPECT_EQ(ask(bad)["code"], 400) << bad;
    }
}

// Ten engines that join one after another and then keep asking every
// heartbeat, each dialling the peers it is handed the way the engine does:
// up to the peer limit from the selector, while a peer at that limit refuses
// the call. They must form one swarm, not groups that never trade a piece.
TEST(DemoService, SelectorAndTrackerLinkTenJoinersIntoOneSwarm) {
    DemoServiceProcess service;
    ASSERT_TRUE(service.started());
    const auto ask = [&service](const std::string& pathAndQuery) { return askJson(service, pathAndQuery); };
    const Json selector = ask("/query");
    ASSERT_TRUE(selector["value"]["maxPeers"].is_number_integer()) << selector;
    const size_t limit = selector["value"]["maxPeers"];
    const size_t expect = 2 * limit;

    constexpr int kEngines = 10;
    std::vector<std::set<int>> links(kEngines);
    const auto heartbeat = [&](int engine) {
        const Json reply = ask("/rvn?ckey=live&pid=33-peer" + std::to_string(engine) + "-1443-1443&inip=127.0.0." +
                               std::to_string(engine + 2) + "&expect=" + std::to_string(expect));
        ASSERT_TRUE(reply["peerlist"].is_array()) << reply;
        EXPECT_LE(reply["peerlist"].size(), expect);
        for (const Json& peer : reply["peerlist"]) {
            const int other = std::stoi(peer["peerid"].get<std::string>().substr(4));
            if (links[engine].size() >= limit) break;
            if (links[other].size() >= limit) continue;
            links[engine].insert(other);
            links[other].insert(engine);
        }
    };
    for (int engine = 0; engine < kEngines; ++engine) heartbeat(engine);
    for (int round = 0; round < 2; ++round) {
        for (int engine = 0; engine < kEngines; ++engine) heartbeat(engine);
    }

    std::set<int> reached{0};
    std::vector<int> toVisit{0};
    while (!toVisit.empty()) {
        const int engine = toVisit.back();
        toVisit.pop_back();
        for (int other : links[engine]) {
            if (reached.insert(other).second) toVisit.push_back(other);
        }
    }
    EXPECT_EQ(reached.size(), static_cast<size_t>(kEngines)) << "the swarm split into groups";
    for (const auto& peers : links) EXPECT_LE(peers.size(), limit);
}

// The tracker hands out no more members than the caller expects, the latest
// joiners first; without a usable count it answers its own default.
TEST(DemoService, TrackerAnswersAtMostTheExpectedMembersLatestJoinersFirst) {
    DemoServiceProcess service;
    ASSERT_TRUE(service.started());
    const auto ask = [&service](const std::string& query) { return askJson(service, "/rvn?" + query); };
    for (const char* id : {"aaaa", "bbbb", "cccc", "dddd"}) {
        ask(std::string("ckey=g&pid=33-") + id + "-1443-1443&inip=127.0.0.2");
    }
    ask("ckey=g&pid=33-aaaa-1443-1443&inip=127.0.0.2");  // asking again keeps its place
    const struct {
        const char* expect;
        std::vector<std::string> ids;
    } cases[] = {
        {"&expect=2", {"dddd", "cccc"}},
        {"&expect=9", {"dddd", "cccc", "bbbb", "aaaa"}},
        {"", {"dddd", "cccc", "bbbb", "aaaa"}},
        {"&expect=0", {"dddd", "cccc", "bbbb", "aaaa"}},
        {"&expect=x", {"dddd", "cccc", "bbbb", "aaaa"}},
    };
    for (const auto& c : cases) {
        const Json reply = ask(std::string("ckey=g&pid=33-eeee-1443-1443&inip=127.0.0.3") + c.expect);
        std::vector<std::string> ids;
        for (const Json& peer : reply["peerlist"]) ids.push_back(peer["peerid"]);
        EXPECT_EQ(ids, c.ids) << c.expect;
    }
}

// The RTMFP gather server: each heartbeat registers its sender in its group;
// one that asks ("query" 1) hears of at most "expect" others, the latest
// joiners first; a heartbeat that does not ask, or cannot be placed, hears
// of nobody.
TEST(DemoService, GatherHeartbeatAnswersOtherPeersOfTheGroup) {
    DemoServiceProcess service;
    ASSERT_TRUE(service.started());
    const std::string a(64, 'a'), b(64, 'b'), c(64, 'c'), d(64, 'd');
    const auto beat = [&service](const std::string& group, const std::string& peer, const std::string& more) {
        return askJson(service, "/heartBeat?module=rvn&tid=1&ver=live.0.9&groupId=" + group + "&peerId=" + peer +
                                    "&rtmfpId=127.0.0.1:1935&neighbors=0" + more);
    };
    EXPECT_EQ(beat("g", a, "&query=1&expect=12"), (Json{{"result", "success"}, {"value", Json::array()}}));
    beat("g", b, "&query=0");
    beat("h", c, "&query=0");
    beat("g", d, "&query=0");
    beat("g", a, "&query=0");  // beating again keeps a peer's place
    const struct {
        std::string group, peer, more;
        Json answer;
    } cases[] = {
        {"g", a, "&query=1&expect=12", {{"result", "success"}, {"value", {d, b}}}},
        {"g", a, "&query=1&expect=1", {{"result", "success"}, {"value", {d}}}},
        {"g", b, "&query=1&expect=12", {{"result", "success"}, {"value", {d, a}}}},
        {"g", a, "&query=0", {{"result", "success"}, {"value", Json::array()}}},
        {"g", a, "&query=1&expect=x", {{"result", "success"}, {"value", Json::array()}}},
        {"h", c, "&query=1&expect=12", {{"result", "success"}, {"value", Json::array()}}},
        {"", a, "&query=1&expect=12", {{"result", "failed"}}},
        {"g", "", "&query=1&expect=12", {{"result", "failed"}}},
        {"g", std::string(64, 'A'), "&query=1&expect=12", {{"result", "failed"}}},
        {"g", a + "0", "&query=1&expect=12", {{"result", "failed"}}},
        {std::string(300, 'g'), a, "&query=1&expect=12", {{"result", "failed"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(beat(c.group, c.peer, c.more), c.answer) << c.group.substr(0, 8) << " " << c.peer << c.more;
    }
}

// The selector names the RTMFP rendezvous and offers that protocol only when
// told to; the rendezvous it names must be on loopback.
TEST(DemoService, SelectorOffersTheRtmfpRendezvousItIsGiven) {
    {
        DemoServiceProcess service;
        ASSERT_TRUE(service.started());
        const Json value = askJson(service, "/query?module=rvn&groupId=g&type=live&version=RVN-0.9.86")["value"];
        EXPECT_EQ(value["rtmfpId"], "");
        EXPECT_EQ(value["protocols"]["rtmfp"]["disabled"], true);
        EXPECT_FALSE(value["protocols"].contains("websocket"));
    }
    DemoServiceProcess service({"--p2p", "rtmfp", "--rtmfp-server", "127.0.0.9:40001"});
    ASSERT_TRUE(service.started());
    const Json reply = askJson(service, "/query?module=rvn&groupId=g&type=live&version=RVN-0.9.86");
    EXPECT_EQ(reply["result"], "success");
    EXPECT_EQ(reply["value"]["rtmfpId"], "127.0.0.9:40001");
    EXPECT_EQ(reply["value"]["proxyId"], "127.0.0.1:" + std::to_string(service.port())) << "the gather server";
    EXPECT_EQ(reply["value"]["protocols"]["rtmfp"]["disabled"], false);
    EXPECT_EQ(reply["value"]["protocols"]["websocket"]["disabled"], true);

    for (const char* bad : {"--rtmfp-server 10.0.0.1:1935", "--rtmfp-server 127.0.0.1", "--rtmfp-server 127.0.0.1:0",
                            "--rtmfp-server 127.0.0.1:70000", "--rtmfp-server host:1935", "--rtmfp-server 127.0.0.1:1x",
                            "--rtmfp-server 127.0.0.1:+1935", "--p2p webrtc", "--p2p ''"}) {
        std::string output;
        EXPECT_EQ(testsupport::runCommand(
                      "timeout 10 '" + DemoServiceProcess::binary().string() + "' --port 0 " + bad + " 2>&1", &output),
                  2)
            << bad << ": " << output;
    }
    const Json both =
        askJson(DemoServiceProcess({"--p2p", "websocket,rtmfp", "--rtmfp-server", "[::1]:1935"}), "/query")["value"];
    EXPECT_EQ(both["rtmfpId"], "[::1]:1935");
    EXPECT_FALSE(both["protocols"].contains("websocket"));
}

// The pictures the fixtures name are real PNG and JPEG files of the service,
// with their sizes (file reads them), and the fixtures name them on the host
// the client asked; nothing outside the pictures folder is served.
TEST(DemoService, ServesThePicturesItsFixturesName) {
    DemoServiceProcess service;
    ASSERT_TRUE(service.started());
    auto day = askJson(service, "/sms/ipad/v1/episodes/9201?caller=1014");
    ASSERT_TRUE(day.is_object()) << day;
    const Json& episode = day["data"].is_array() ? day["data"][0] : day["data"];
    const std::string host = service.baseUrl();
    ASSERT_EQ(episode["imageUrls"]["960*540"], host + "/pictures/matches/9201-960x540.jpg") << episode.dump();
    ASSERT_EQ(episode["competitors"][0]["teamlogo"], host + "/pictures/teams/503.png") << episode.dump();

    struct Case {
        std::string path;
        std::string code;
        std::string type;  // what file(1) says of the body
    };
    for (const Case& c : std::vector<Case>{
             {"/pictures/matches/9201-960x540.jpg", "200 image/jpeg", "960x540"},
             {"/pictures/matches/9201-400x225.jpg", "200 image/jpeg", "400x225"},
             {"/pictures/teams/503.png", "200 image/png", "200 x 200"},
             {"/pictures/news/1.jpg", "200 image/jpeg", "640x360"},
             {"/pictures/albums/6.jpg", "200 image/jpeg", "640x360"},
             {"/pictures/avatars/1.png", "200 image/png", "120 x 120"},
             {"/pictures/nomatch.png", "200 image/png", "240 x 240"},
             {"/pictures/teams/999.png", "404 text/plain; charset=utf-8", ""},
             {"/pictures/../routes.json", "404 text/plain; charset=utf-8", ""},
             {"/pictures/pictures.json", "404 text/plain; charset=utf-8", ""},
         }) {
        testsupport::TempDir dir;
        std::string code;
        testsupport::runCommand("curl -s --noproxy '*' --path-as-is --max-time 10 -o '" + (dir / "body").string() +
                                    "' -w '%{http_code} %{content_type}' '" + host + c.path + "'",
                                &code);
        EXPECT_EQ(code, c.code) << c.path;
        if (c.type.empty()) continue;
        std::string described;
        testsupport::runCommand("file -b '" + (dir / "body").string() + "'", &described);
        EXPECT_NE(described.find(c.type), std::string::npos) << c.path << ": " << described;
        // News and album pictures carry no words: cards, panes and the
        // browser write their own titles and captions over the lower left.
        if (c.path.rfind("/pictures/news/", 0) != 0 && c.path.rfind("/pictures/albums/", 0) != 0) continue;
        std::string spread;
        testsupport::runCommand(
            "python3 -c \"import sys; from PIL import Image; p = Image.open(sys.argv[1]).convert('L'); "
            "w, h = p.size; lo, hi = p.crop((0, int(h * 0.65), int(w * 0.35), h)).getextrema(); "
            "print(hi - lo)\" '" +
                (dir / "body").string() + "'",
            &spread);
        EXPECT_LT(std::atoi(spread.c_str()), 40) << c.path << ": the lower left holds words";
    }
}
