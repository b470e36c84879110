#include "platform/net/BlockingRequests.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "tests/support/FreePort.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

using nettest::LoopbackHttpServer;

// Far above what a loaded machine adds to an answer or a cancel, far below
// the time-out of the request that waits.
constexpr double kPromptSeconds = 10;
constexpr double kUnansweredSeconds = 60;

// Blocking requests answer as the synchronous GET does, and cancelAll from
// another thread ends the one waiting on a server that never answers at
// once; later requests run as usual.
TEST(BlockingRequests, AnswerAsTheSynchronousGetAndEndAtOnceWhenCancelled) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
        return LoopbackHttpServer::Reply{request.target == "/a" ? 200 : 404, "text/plain", "body"};
    });
    net::BlockingRequests requests;
    const net::HttpResult answered = requests.get(server.url("/a"), kPromptSeconds);
    ASSERT_TRUE(answered.ok());
    EXPECT_EQ(answered.response.body, "body");
    const net::HttpResult missing = requests.get(server.url("/b"), kPromptSeconds);
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.response.statusCode, 404);

    uint16_t port = 0;
    const int silent = testsupport::listenOnLoopback(port);  // never accepts
    ASSERT_GE(silent, 0);
    const auto start = std::chrono::steady_clock::now();
    auto waiting = std::async(std::launch::async, [&] {
        return requests.get("http://127.0.0.1:" + std::to_string(port) + "/", kUnansweredSeconds);
    });
    pollfd pending{silent, POLLIN, 0};
    ASSERT_EQ(::poll(&pending, 1, static_cast<int>(kPromptSeconds * 1000)), 1) << "the request reached the server";
    requests.cancelAll();
    const net::HttpResult cancelled = waiting.get();
    EXPECT_TRUE(cancelled.cancelled());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), kPromptSeconds);
    ::close(silent);

    EXPECT_TRUE(requests.get(server.url("/a"), kPromptSeconds).ok());
}

}  // namespace
