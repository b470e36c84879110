#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include "engine/core/common/UrlEncoding.h"
#include "engine/core/supernode/HttpConnection.h"
#include "tests/engine/entrance/EntranceTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using core::entrance::HlsServer;
using core::supernode::HttpConnection;
using entrancetest::CurlStatusAndBody;
using entrancetest::RunningServer;

// Answers every route with the name of the handler that took it.
class NamingServer : public HlsServer {
public:
    using HlsServer::HlsServer;

#define NAME_ROUTE(Handler) \
    bool Handler(HttpConnection* c) override { return Answer(c, #Handler); }
    NAME_ROUTE(ServePlay)
    NAME_ROUTE(ServePlayStop)
    NAME_ROUTE(ServePlayPause)
    NAME_ROUTE(ServePlayResume)
    NAME_ROUTE(ServePlaySlice)
    NAME_ROUTE(ServePlayFile)
    NAME_ROUTE(ServePlayCache)
    NAME_ROUTE(ServePlayLocal)
    NAME_ROUTE(ServeControlParams)
    NAME_ROUTE(ServeShowPlayer)
    NAME_ROUTE(ServeShowConsole)
    NAME_ROUTE(ServeCrossDomain)
    NAME_ROUTE(ServeLogPipe)
    NAME_ROUTE(ServeLogText)
    NAME_ROUTE(ServeStateAll)
    NAME_ROUTE(ServeStateCurrent)
    NAME_ROUTE(ServeReportTraffic)
    NAME_ROUTE(ServeReportCommon)
    NAME_ROUTE(ServeStateDownloads)
    NAME_ROUTE(ServeStateOk)
    NAME_ROUTE(ServeStatePlay)
    NAME_ROUTE(ServeStateList)
    NAME_ROUTE(ServeStateResource)
    NAME_ROUTE(ServeStateConfig)
    NAME_ROUTE(ServeDownloadAdd)
    NAME_ROUTE(ServeDownloadOffline)
    NAME_ROUTE(ServeDownloadOnline)
    NAME_ROUTE(ServeSupportOpen)
    NAME_ROUTE(ServeSupportStop)
    NAME_ROUTE(ServeSupportState)
    NAME_ROUTE(ServeSpeedStart)
    NAME_ROUTE(ServeSpeedResult)
    NAME_ROUTE(ServeSpeedStop)
    NAME_ROUTE(ServeStream)
#undef NAME_ROUTE
    bool ServeDownloadAction(const std::string& action, HttpConnection* c) override {
        return Answer(c, "ServeDownloadAction(" + action + ")");
    }

private:
    bool Answer(HttpConnection* connection, const std::string& name) {
        connection->SendResponse(200, "OK", "text/plain", name);
        return true;
    }
};

class HlsServerRouterTest : public ::testing::Test {
protected:
    std::string Fetch(const std::vector<std::string>& paths) {
        std::string urls;
        for (const std::string& path : paths) urls += " '" + running_.url(path) + "'";
        return CurlStatusAndBody(urls);
    }

    entrancetest::EngineSingletons singletons_;
    RunningServer running_{[](boost::asio::io_context& io) { return std::make_shared<NamingServer>(0, io, nullptr); }};
};

TEST_F(HlsServerRouterTest, EveryRouteReachesItsHandlerWhateverTheQuery) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"/play?url=x", "ServePlay"},
        {"/play/stop", "ServePlayStop"},
        {"/play/pause", "ServePlayPause"},
        {"/play/resume", "ServePlayResume"},
        {"/play/slice?id=ab&segment=12", "ServePlaySlice"},
        {"/play/slices/12.ts?id=ab&segment=12", "ServePlaySlice"},
        {"/play/file", "ServePlayFile"},
        {"/play/cache", "ServePlayCache"},
        {"/play/caches/1.m3u8?key=1", "ServePlayCache"},
        {"/play/local", "ServePlayLocal"},
        {"/play/locals/index.m3u8?file=a", "ServePlayLocal"},
        {"/control/params", "ServeControlParams"},
        {"/show-player", "ServeShowPlayer"},
        {"/show-console", "ServeShowConsole"},
        {"/rvn", "ServeShowConsole"},
        {"/crossdomain.xml", "ServeCrossDomain"},
        {"/log/pipe", "ServeLogPipe"},
        {"/log/text", "ServeLogText"},
        {"/state/ok", "ServeStateOk"},
        {"/state/all", "ServeStateAll"},
        {"/state/current", "ServeStateCurrent"},
        {"/state/downloads", "ServeStateDownloads"},
        {"/state/play?rvn=1", "ServeStatePlay"},
        {"/state/list", "ServeStateList"},
        {"/state/resource", "ServeStateResource"},
        {"/state/config", "ServeStateConfig"},
        {"/report/traffic", "ServeReportTraffic"},
        {"/report/common", "ServeReportCommon"},
        {"/download/add", "ServeDownloadAdd"},
        {"/download/readd", "ServeDownloadAdd"},
        {"/download/pause", "ServeDownloadAction(pause)"},
        {"/download/resume", "ServeDownloadAction(resume)"},
        {"/download/prefer", "ServeDownloadAction(prefer)"},
        {"/download/up", "ServeDownloadAction(up)"},
        {"/download/down", "ServeDownloadAction(down)"},
        {"/download/remove", "ServeDownloadAction(remove)"},
        {"/download/delete", "ServeDownloadAction(delete)"},
        {"/download/deleteall", "ServeDownloadAction(deleteall)"},
        {"/download/offline", "ServeDownloadOffline"},
        {"/download/online", "ServeDownloadOnline"},
        {"/support/open", "ServeSupportOpen"},
        {"/support/stop", "ServeSupportStop"},
        {"/support/state", "ServeSupportState"},
        {"/speed/start", "ServeSpeedStart"},
        {"/speed/result", "ServeSpeedResult"},
        {"/speed/stop", "ServeSpeedStop"},
        {"/stream/live.flv?url=x", "ServeStream"},
        {"/stream", "ServeStream"},
        {"/streams/x", "ServeStream"},
    };
    std::vector<std::string> paths;
    std::string expected;
    for (const auto& [path, handler] : table) {
        paths.push_back(path);
        expected += handler + " 200\n";
    }
    EXPECT_EQ(Fetch(paths), expected);
}

TEST_F(HlsServerRouterTest, UnknownAndCaseChangedPathsGetTheNotFoundPage) {
    const std::vector<std::string> paths = {
        "/",      "/PLAY",     "/Play/stop",    "/play/slicesX", "/play/",    "/play/stop/x",
        "/state", "/state/OK", "/download/Add", "/rvn/",         "/Stream/x",
    };
    std::string expected;
    for (size_t i = 0; i < paths.size(); ++i) expected += "404 - Page Not Found 404\n";
    EXPECT_EQ(Fetch(paths), expected);
}

TEST_F(HlsServerRouterTest, NotFoundAnswerCarriesItsStatusTextAndPlainType) {
    std::string head;
    testsupport::runCommand("curl -s -i --max-time 5 '" + running_.url("/nothing") + "'", &head);
    EXPECT_NE(head.find("HTTP/1.1 404 Not Found\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Type: text/plain\r\n"), std::string::npos) << head;
}

// Every route reads only its query: any method reaches the same handler, a
// short body is read and left unused, and HEAD gets the head alone.
TEST_F(HlsServerRouterTest, EveryMethodReachesTheRouteAndShortBodiesAreDropped) {
    const std::string body4k(HlsServer::kMaxIgnoredBodySize, 'b');
    const struct {
        const char* name;
        std::string arguments;
        const char* status;
        const char* body;
    } cases[] = {
        {"GET", "", "200 OK", "ServeStateOk"},
        {"HEAD", "-I", "200 OK", ""},
        {"POST form", "-d a=b", "200 OK", "ServeStateOk"},
        {"POST at the bound", "--data-binary " + body4k, "200 OK", "ServeStateOk"},
        {"POST past the bound", "--data-binary " + body4k + "b", "413 Payload Too Large", "413 - Payload Too Large"},
        {"PUT", "-X PUT -d x", "200 OK", "ServeStateOk"},
        {"OPTIONS", "-X OPTIONS", "200 OK", "ServeStateOk"},
        {"DELETE", "-X DELETE", "200 OK", "ServeStateOk"},
        {"BREW", "-X BREW", "200 OK", "ServeStateOk"},
    };
    for (const auto& c : cases) {
        std::string reply;
        testsupport::runCommand(
            "curl -s -i --max-time 5 -H 'Expect:' " + c.arguments + " '" + running_.url("/state/ok?x=1") + "'", &reply);
        EXPECT_EQ(0u, reply.rfind("HTTP/1.1 " + std::string(c.status) + "\r\n", 0)) << c.name << reply;
        const size_t blank = reply.find("\r\n\r\n");
        EXPECT_EQ(c.body, blank == std::string::npos ? reply : reply.substr(blank + 4)) << c.name;
    }
    std::string head;
    testsupport::runCommand("curl -s -I --max-time 5 '" + running_.url("/state/ok") + "'", &head);
    EXPECT_NE(head.find("Content-Length: 12\r\n"), std::string::npos) << head;
    // A body left unused does not stand in the way of the next request on
    // the same connection.
    EXPECT_EQ(CurlStatusAndBody("-d a=b '" + running_.url("/state/ok") + "' '" + running_.url("/play/stop") + "'"),
              "ServeStateOk 200\nServePlayStop 200\n");
    // A path no route has stays a 404 whatever the method.
    EXPECT_EQ(CurlStatusAndBody("-X POST '" + running_.url("/nothing") + "'"), "404 - Page Not Found 404\n");
}

// A web page that reaches the API through a name of its own (DNS rebinding)
// sends that name as its Host and is refused; addresses, "localhost" and
// HTTP/1.0 requests without a Host are answered.
TEST_F(HlsServerRouterTest, RefusesHostNamesOtherThanLocalhost) {
    const std::string port = std::to_string(running_.port());
    const struct {
        std::string host;  // empty: no Host header at all
        bool served;
    } cases[] = {
        {"127.0.0.1:" + port, true},
        {"127.0.0.1", true},
        {"127.8.9.10:6991", true},
        {"localhost", true},
        {"LocalHost:" + port, true},
        {"[::1]:" + port, true},
        {"[::1]", true},
        {"[0:0:0:0:0:0:0:1]", true},
        {"192.168.1.5:" + port, true},
        {"10.0.0.7", true},
        {"0.0.0.0:" + port, true},
        {"[fe80::1]:" + port, true},
        {"", true},
        {"attacker.example", false},
        {"attacker.example:" + port, false},
        {"localhost.attacker.example", false},
        {"127.0.0.1.attacker.example", false},
        {"[::1]x", false},
        {"[::1", false},
        {"127.0.0.1:abc", false},
        {"localhost:99999", false},
        {"127.1", false},
    };
    for (const auto& c : cases) {
        std::string reply;
        // Without a Host the request goes as HTTP/1.0, where none is due.
        const std::string version = c.host.empty() ? "--http1.0 " : "";
        testsupport::runCommand("curl -s -i --max-time 5 " + version + "-H 'Host:" +
                                    (c.host.empty() ? "" : " " + c.host) + "' '" + running_.url("/state/ok") + "'",
                                &reply);
        if (c.served) {
            EXPECT_EQ(0u, reply.rfind("HTTP/1.1 200 OK\r\n", 0)) << c.host << reply;
            EXPECT_NE(std::string::npos, reply.find("ServeStateOk")) << c.host;
        } else {
            EXPECT_EQ(0u, reply.rfind("HTTP/1.1 403 Forbidden\r\n", 0)) << c.host << reply;
            EXPECT_EQ(std::string::npos, reply.find("ServeStateOk")) << c.host;
        }
    }
}

// A "url" parameter that inflates past the longest URL a request can carry
// is refused before any route sees it, RTSP requests too; one that fits
// reaches its route.
TEST_F(HlsServerRouterTest, RefusesAUrlParameterLongerThanAnyUrl) {
    constexpr size_t kLongest = HttpConnection::kMaxUrlSize;
    const std::string refused = "414 - URI Too Long 414\n";
    const struct {
        const char* format;
        size_t size;
        const char* path;
        std::string expected;
    } cases[] = {
        {"zlib", kLongest, "/play", "ServePlay 200\n"},
        {"zlib", kLongest + 1, "/play", refused},
        {"gzip", kLongest + 1, "/download/add", refused},
        {"deflate", kLongest + 1, "/state/play", refused},
        {"deflate", kLongest, "/state/play", "ServeStatePlay 200\n"},
    };
    for (const auto& c : cases) {
        const std::string param = core::common::UrlEncode(entrancetest::Defb64UrlParam(c.format, c.size));
        EXPECT_EQ(Fetch({std::string(c.path) + "?enc=defb64&url=" + param}), c.expected) << c.format << " " << c.size;
    }
    std::string output;
    const std::string script =
        "import socket, sys; s = socket.create_connection(('127.0.0.1', " + std::to_string(running_.port()) +
        ")); s.sendall(('DESCRIBE /stream?enc=defb64&url=' + sys.argv[1] + ' RTSP/1.0\\r\\nCSeq: 7\\r\\n\\r\\n')"
        ".encode()); print(s.recv(4096).decode().replace(chr(13), ''))";
    const std::string param = core::common::UrlEncode(entrancetest::Defb64UrlParam("zlib", kLongest + 1));
    testsupport::runCommand("python3 -c \"" + script + "\" '" + param + "'", &output);
    EXPECT_EQ(0u, output.rfind("RTSP/1.0 414 URI Too Long\n", 0)) << output;
    EXPECT_NE(std::string::npos, output.find("\nCSeq: 7\n")) << output;
}

TEST_F(HlsServerRouterTest, RtspRequestLineIsNotRoutedAsHttp) {
    // Even on a path that HTTP would route, an RTSP request goes to the RTSP
    // front end, not to the HTTP routes.
    std::string output;
    const std::string script = "import socket; s = socket.create_connection(('127.0.0.1', " +
                               std::to_string(running_.port()) +
                               ")); s.sendall(b'OPTIONS /play RTSP/1.0\\r\\nCSeq: 1\\r\\n\\r\\n'); "
                               "print(s.recv(4096).decode().split(chr(13))[0])";
    testsupport::runCommand("python3 -c \"" + script + "\"", &output);
    EXPECT_EQ(output, "RTSP/1.0 200 OK\n");
}

// The speed test's routes answer at once; an unknown path is not found.
TEST(HlsServerSpeedRoutesTest, SpeedRoutesAnswerAndUnknownPathsDoNot) {
    entrancetest::EngineSingletons singletons;
    RunningServer running([](boost::asio::io_context& io) { return std::make_shared<HlsServer>(0, io, nullptr); });
    EXPECT_EQ(CurlStatusAndBody("'" + running.url("/speed/stop") + "' '" + running.url("/speed/result?format=json") +
                                "' '" + running.url("/nope") + "'"),
              "{\"result\":\"success\"} 200\n"
              "{\"allfinish\":0,\"desc\":\"\",\"geo\":\"\",\"host\":\"\",\"ipend\":\"\",\"ipstart\":\"\","
              "\"items\":[],\"status\":-2} 200\n"
              "404 - Page Not Found 404\n");
}

// A web page in the device's browser may send the server requests, but no
// answer lets it read what came back: none names an origin that may.
TEST(HlsServerAnswersTest, NoAnswerLetsAWebPageReadIt) {
    entrancetest::EngineSingletons singletons;
    RunningServer running([](boost::asio::io_context& io) { return std::make_shared<HlsServer>(0, io, nullptr); });
    std::string urls;
    for (const char* path :
         {"/state/ok", "/state/all?rvn=1", "/state/current?rvn=1", "/state/downloads", "/state/list", "/state/config",
          "/show-console", "/crossdomain.xml", "/play/stop?enc=raw&url=x", "/nothing"}) {
        urls += " '" + running.url(path) + "'";
    }
    std::string answers;
    testsupport::runCommand("curl -s -i --max-time 5 -H 'Origin: http://page.example'" + urls, &answers);
    const std::regex statusLine("HTTP/1\\.1 [0-9]{3} ");
    EXPECT_EQ(10, std::distance(std::sregex_iterator(answers.begin(), answers.end(), statusLine), {})) << answers;
    EXPECT_EQ(std::string::npos, answers.find("Access-Control-")) << answers;
}

}  // namespace
