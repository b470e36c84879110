#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpSession.h"
#include "tests/support/FreePort.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

using nettest::LoopbackHttpServer;
using namespace net;

namespace {

LoopbackHttpServer::Reply jsonReply(std::string body) {
    LoopbackHttpServer::Reply reply;
    reply.body = std::move(body);
    return reply;
}

// Collects the outcome of one request and where it ran.
struct Outcome {
    bool called = false;
    int calls = 0;
    HttpTaskPtr task;
    HttpResult result;
    std::thread::id thread;

    HttpSession::Completion completion() {
        return [this](const HttpTaskPtr& t, const HttpResult& r) {
            called = true;
            ++calls;
            task = t;
            result = r;
            thread = std::this_thread::get_id();
        };
    }
    bool wait(double seconds = 30.0) {
        return testsupport::runMainUntil([this] { return called; }, seconds);
    }
};

// Waits for what a time-out or a cancel ends: far above what a loaded
// machine adds to them, far below the answers that would end them instead.
constexpr double kWait = 10;
constexpr double kLongAfterEveryWait = 60;

// A server whose answers come only after this many seconds.
LoopbackHttpServer::Handler slowReplies(double delay) {
    return [delay](const auto&) {
        auto reply = jsonReply(R"({"code":200})");
        reply.delay = delay;
        return reply;
    };
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(HttpSession, GetSendsEscapedQueryAndHeadersAndCompletesOnMainLoopWithJson) {
    LoopbackHttpServer server([](const auto&) { return jsonReply(R"({"code":200,"data":{"items":[1,2]}})"); });
    HttpSession session(server.url("/sms/ipad/v1"));
    session.requestSerializer().headers.set("X-Default", "d");
    session.setRequestModifier([](HttpRequest& request) { request.headers.set("DEVICE_INFO", "deviceName=A&B=C 中"); });
    Outcome outcome;
    auto task = session.GET("episodes/", {{"caller", "1014"}, {"q", "a b&c=d/中"}}, outcome.completion());
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(outcome.wait());

    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.error->description();
    ASSERT_NE(outcome.result.json, nullptr);
    EXPECT_EQ((*outcome.result.json)["code"], 200);
    EXPECT_EQ((*outcome.result.json)["data"]["items"].size(), 2u);
    EXPECT_EQ(outcome.result.response.statusCode, 200);
    EXPECT_EQ(outcome.result.response.headers.value("content-type"), "application/json");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/sms/ipad/v1/episodes/?caller=1014&q=a%20b%26c%3Dd%2F%E4%B8%AD");
    EXPECT_EQ(requests[0].headers.value("DEVICE_INFO"), "deviceName=A&B=C 中");
    EXPECT_EQ(requests[0].headers.value("X-Default"), "d");

    // python's own URL parser reads our query back to the values we sent.
    std::string decoded;
    ASSERT_EQ(testsupport::runCommand("python3 -c \"import urllib.parse,sys; "
                                      "print(urllib.parse.parse_qsl(urllib.parse.urlsplit(sys.argv[1]).query))\" '" +
                                          requests[0].target + "'",
                                      &decoded),
              0);
    EXPECT_EQ(decoded, "[('caller', '1014'), ('q', 'a b&c=d/中')]\n");
}

TEST(HttpSession, PostSendsFormOrJsonBodyWithTheCommonHeader) {
    LoopbackHttpServer server([](const auto&) { return jsonReply(R"({"code":200})"); });
    HttpSession session(server.url("/"));
    session.setRequestModifier([](HttpRequest& request) { request.headers.set("DEVICE_INFO", "x"); });
    Outcome form;
    session.POST("/user/v1/users/login/phone", {{"phone", "1 3"}, {"code", "&"}}, form.completion());
    ASSERT_TRUE(form.wait());
    session.requestSerializer().encoding = ParameterEncoding::Json;
    Outcome json;
    session.POST("login", {{"name", "\"quoted\""}}, json.completion());
    ASSERT_TRUE(json.wait());

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/user/v1/users/login/phone");
    EXPECT_EQ(requests[0].headers.value("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, "code=%26&phone=1%203");
    EXPECT_EQ(requests[0].headers.value("DEVICE_INFO"), "x");
    EXPECT_EQ(requests[1].target, "/login");
    EXPECT_EQ(requests[1].headers.value("Content-Type"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(requests[1].body)["name"], "\"quoted\"");
    EXPECT_EQ(requests[1].headers.value("DEVICE_INFO"), "x");
}

TEST(HttpSession, JsonSerializerAcceptsOnlyItsContentTypesAndRealJson) {
    struct Case {
        std::string contentType;
        std::string body;
        bool ok;
        std::string domain;
        long code;
    };
    const std::vector<Case> cases = {
        {"application/json; charset=utf-8", "{\"a\":1}", true, "", 0},
        {"text/json", "[1]", true, "", 0},
        {"text/javascript", "{}", true, "", 0},
        {"text/html", "{\"a\":1}", true, "", 0},
        {"text/plain", "{\"a\":1}", true, "", 0},
        {"text/plain", "", true, "", 0},
        {"text/html", "<html>not json</html>", false, kJSONErrorDomain, kJSONParseErrorCode},
        {"text/plain", "{\"a\":", false, kJSONErrorDomain, kJSONParseErrorCode},
        {"image/png", "{\"a\":1}", false, kURLErrorDomain, URLError::CannotDecodeContentData},
    };
    for (const auto& c : cases) {
        LoopbackHttpServer server([&](const auto&) {
            LoopbackHttpServer::Reply reply;
            reply.contentType = c.contentType;
            reply.body = c.body;
            return reply;
        });
        HttpSession session(server.url("/"));
        session.responseSerializer().setAcceptableContentTypes(
            {"application/json", "text/json", "text/javascript", "text/html", "text/plain"});
        // text/javascript is among the JSON serializer's own defaults, not the list above.
        if (c.contentType == "text/javascript") session.setResponseSerializer(HttpResponseSerializer::json());
        Outcome outcome;
        session.GET("x", {}, outcome.completion());
        ASSERT_TRUE(outcome.wait()) << c.contentType;
        EXPECT_EQ(outcome.result.ok(), c.ok) << c.contentType << " " << c.body;
        if (!c.ok) {
            EXPECT_EQ(outcome.result.error->domain, c.domain) << c.body;
            EXPECT_EQ(outcome.result.error->code, c.code) << c.body;
            EXPECT_EQ(outcome.result.json, nullptr);
        }
    }
}

TEST(HttpSession, StatusOutsideTwoHundredsFailsButKeepsTheResponse) {
    LoopbackHttpServer server([](const auto&) {
        LoopbackHttpServer::Reply reply;
        reply.status = 404;
        reply.body = R"({"code":404,"msg":"none"})";
        return reply;
    });
    HttpSession session(server.url("/"));
    Outcome outcome;
    session.GET("missing", {}, outcome.completion());
    ASSERT_TRUE(outcome.wait());
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(outcome.result.error->code, URLError::BadServerResponse);
    EXPECT_EQ(outcome.result.response.statusCode, 404);
    EXPECT_EQ(outcome.result.response.body, R"({"code":404,"msg":"none"})");
}

TEST(HttpSession, CancelledRequestReportsMinus999AndNeverItsReply) {
    LoopbackHttpServer server(slowReplies(0.5));
    HttpSession session(server.url("/"));
    Outcome outcome;
    auto task = session.GET("slow", {}, outcome.completion());
    task->cancel();
    ASSERT_TRUE(outcome.wait());
    EXPECT_TRUE(outcome.result.cancelled());
    EXPECT_EQ(outcome.result.error->code, -999);
    EXPECT_EQ(outcome.task, task);
    EXPECT_TRUE(outcome.result.response.body.empty());
    // The reply would have come after 0.5 s; nothing more arrives.
    foundation::RunLoop::main().runFor(0.8);
    EXPECT_EQ(outcome.calls, 1);
}

TEST(HttpSession, CancelAfterTheAnswerArrivedButBeforeDeliveryStillWins) {
    LoopbackHttpServer server([](const auto&) { return jsonReply(R"({"code":200})"); });
    HttpSession session(server.url("/"));
    // A queue the test drains by hand, so the answer waits in it.
    std::mutex mutex;
    std::deque<std::function<void()>> held;
    session.setCompletionQueue([&](std::function<void()> work) {
        std::lock_guard lock(mutex);
        held.push_back(std::move(work));
    });
    Outcome outcome;
    auto task = session.GET("fast", {}, outcome.completion());
    ASSERT_TRUE(testsupport::runMainUntil([&] {
        std::lock_guard lock(mutex);
        return !held.empty();
    }));
    task->cancel();
    std::lock_guard lock(mutex);
    while (!held.empty()) {
        held.front()();
        held.pop_front();
    }
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.result.cancelled());
}

TEST(HttpSession, CancelAllTasksCancelsEveryRunningTask) {
    // The replies come far later than the wait: only the cancel can end it.
    LoopbackHttpServer server(slowReplies(kLongAfterEveryWait));
    HttpSession session(server.url("/"));
    Outcome first, second;
    session.GET("a", {}, first.completion());
    session.GET("b", {}, second.completion());
    session.cancelAllTasks();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return first.called && second.called; }, kWait));
    EXPECT_TRUE(first.result.cancelled());
    EXPECT_TRUE(second.result.cancelled());
}

TEST(HttpSession, RefusedPortReportsCannotConnectToHostWithinTheTimeOut) {
    HttpSession session("http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + "/");
    // A refusal that waited for the time-out would outlast the wait.
    session.requestSerializer().timeoutInterval = kLongAfterEveryWait;
    Outcome outcome;
    session.GET("x", {}, outcome.completion());
    ASSERT_TRUE(outcome.wait(kWait)) << "the refusal waited for the time-out";
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(outcome.result.error->code, URLError::CannotConnectToHost);
}

TEST(HttpSession, SlowServerPastTheTimeOutReportsMinus1001) {
    LoopbackHttpServer server(slowReplies(kLongAfterEveryWait));
    HttpSession session(server.url("/"));
    session.requestSerializer().timeoutInterval = 0.4;
    Outcome outcome;
    session.GET("slow", {}, outcome.completion());
    ASSERT_TRUE(outcome.wait(kWait)) << "the time-out never fired";
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(outcome.result.error->code, URLError::TimedOut);
}

TEST(HttpSession, CompletionRunsOnTheQueueTheCallerNames) {
    LoopbackHttpServer server([](const auto&) { return jsonReply("{}"); });
    HttpSession session(server.url("/"));
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    session.setCompletionQueue([](std::function<void()> work) { std::thread(std::move(work)).detach(); });
    session.GET("x", {}, [&](const HttpTaskPtr&, const HttpResult&) {
        ranOn = std::this_thread::get_id();
        done = true;
    });
    auto start = std::chrono::steady_clock::now();
    while (!done && secondsSince(start) < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(done);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(HttpSession, BadUrlFailsAsynchronouslyWithoutATask) {
    HttpSession session("ftp://127.0.0.1/");
    Outcome outcome;
    auto task = session.GET("x", {}, outcome.completion());
    EXPECT_EQ(task, nullptr);
    EXPECT_FALSE(outcome.called);  // never from inside the call
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.task, nullptr);
    EXPECT_EQ(outcome.result.error->code, URLError::BadURL);
}

TEST(HttpSession, IgnoringRemoteCachesAsksServersNotToUseTheirs) {
    LoopbackHttpServer server([](const auto&) { return jsonReply("{}"); });
    HttpSession session(server.url("/"));
    session.requestSerializer().cachePolicy = CachePolicy::ReloadIgnoringLocalAndRemoteCacheData;
    Outcome outcome;
    session.GET("live", {}, outcome.completion());
    ASSERT_TRUE(outcome.wait());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.value("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].headers.value("Pragma"), "no-cache");
}

TEST(HttpSession, HeaderValuesCannotAddHeaderLines) {
    LoopbackHttpServer server([](const auto&) { return jsonReply("{}"); });
    HttpSession session(server.url("/"));
    session.setRequestModifier([](HttpRequest& r) { r.headers.set("DEVICE_INFO", "name\r\nX-Injected: 1"); });
    Outcome outcome;
    session.GET("x", {}, outcome.completion());
    ASSERT_TRUE(outcome.wait());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].headers.has("X-Injected"));
    EXPECT_EQ(requests[0].headers.value("DEVICE_INFO"), "nameX-Injected: 1");
}

TEST(HttpSession, SynchronousGetReturnsTheAnswerOrTimesOut) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
        auto reply = jsonReply(R"({"playUrl":"x","errCode":0})");
        if (request.target == "/slow") reply.delay = kLongAfterEveryWait;
        return reply;
    });
    HttpResult fast = HttpSession::syncGET(server.url("/play?x=1"), kWait);
    ASSERT_TRUE(fast.ok());
    EXPECT_EQ(fast.response.statusCode, 200);
    EXPECT_EQ(fast.response.body, R"({"playUrl":"x","errCode":0})");

    auto start = std::chrono::steady_clock::now();
    HttpResult slow = HttpSession::syncGET(server.url("/slow"), 0.3);
    EXPECT_LT(secondsSince(start), kWait) << "the time-out never fired";
    ASSERT_FALSE(slow.ok());
    EXPECT_EQ(slow.error->code, URLError::TimedOut);

    HttpResult refused =
        HttpSession::syncGET("http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + "/", kWait);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error->code, URLError::CannotConnectToHost);
}

// An answer longer than its request reads fails with its own error and keeps
// none of its body; the limit counts the body as it is once inflated, so a
// small compressed answer cannot grow past it.
TEST(HttpSession, AnAnswerPastItsRequestsLimitFailsAndKeepsNothing) {
    // 5000 "0" bytes, gzipped to 41.
    const std::string gzippedZeros(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xed\xc1\x31\x01\x00\x00\x00\xc2\xa0\x4a\xeb\x9f\xce\x14\x7e\x40"
        "\x01\x00\x00\x00\x00\x6f\x03\x04\x3d\xfc\xa8\x88\x13\x00\x00",
        41);
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Reply reply;
        reply.contentType = "application/octet-stream";
        if (request.target == "/gzip") {
            reply.body = gzippedZeros;
            reply.headers.set("Content-Encoding", "gzip");
        } else {
            reply.body = std::string(std::stoul(request.target.substr(1)), 'a');
        }
        return reply;
    });
    struct Case {
        const char* path;
        size_t limit;
        size_t bodyBytes;  // 0: the request fails
    };
    for (const Case& c :
         {Case{"/1000", 1000, 1000}, Case{"/1001", 1000, 0}, Case{"/gzip", 4999, 0}, Case{"/gzip", 5000, 5000}}) {
        SCOPED_TRACE(std::string(c.path) + " read up to " + std::to_string(c.limit));
        HttpRequest request;
        request.url = server.url(c.path);
        request.maxBodyBytes = c.limit;
        HttpResult result = HttpSession::sendSynchronousRequest(request);
        EXPECT_EQ(result.response.body.size(), c.bodyBytes);
        if (c.bodyBytes > 0) {
            EXPECT_TRUE(result.ok());
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error->code, URLError::DataLengthExceedsMaximum);
        EXPECT_EQ(result.error->description(),
                  "The answer is longer than the " + std::to_string(c.limit) + " bytes this request reads.");
    }
}
