#include "engine/tools/upnp/HttpClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/common/LogLevel.h"
#include "engine/tools/upnp/HttpClientListener.h"
#include "platform/foundation/Asio.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/HttpTestPeer.h"
#include "tests/engine/tools/upnp/FakeGateway.h"
#include "tests/support/EngineLoop.h"

namespace tools::upnp {
namespace {

using core::common::kLogInfo;
using core::common::kLogTrace;
using upnptest::FakeGateway;

class ExchangeEnds : public HttpClientListener {
public:
    void onHttpCompleted(HttpClient& client) override {
        ++completed;
        status = client.statusCode();
        body = client.body();
    }
    int completed = 0;
    int status = 0;
    std::string body;
};

class UpnpHttpClientTest : public ::testing::Test {
protected:
    // Runs one GET of url to its end.
    void Fetch(const std::string& url) {
        auto client = std::make_shared<HttpClient>(loop.context(), listener, 5000);
        client->setTaskName("task::get-igd");
        client->setMethod("GET");
        client->start(url);
        client.reset();  // the exchange keeps itself
        ASSERT_TRUE(loop.runUntil([&] { return listener->completed == 1; }));
    }

    testsupport::EngineLoop loop;
    std::shared_ptr<ExchangeEnds> listener = std::make_shared<ExchangeEnds>();
};

// The exchange's lines are the gateway client's own: its name, its texts
// and their levels, not the engine downloader's.
TEST_F(UpnpHttpClientTest, LogsItsOwnLinesAtTheirLevels) {
    FakeGateway gateway(loop.context());
    supernodetest::EngineLogLines log(true);
    const std::string url = gateway.descriptionUrl();
    Fetch(url);
    EXPECT_EQ(listener->status, 200);
    const std::string start = "tools::upnp::HttpClient(";
    const std::string started = log.Find("::[task::get-igd]Start download url(" + url + ") ...");
    EXPECT_EQ(started.rfind(start, 0), 0u) << started;
    EXPECT_EQ(log.LevelOf("Start download"), kLogTrace);
    const std::string result = log.Find("::[task::get-igd]Download OK, url(" + url + "), response code(200), version(");
    EXPECT_EQ(result.rfind(start, 0), 0u) << result;
    EXPECT_NE(result.find("), data("), std::string::npos) << result;
    EXPECT_NE(result.find(" Bytes), transfer(normal), encoding(), resolved time("), std::string::npos) << result;
    EXPECT_NE(result.find(" ms), speed("), std::string::npos) << result;
    EXPECT_EQ(result.find("server("), std::string::npos) << result;
    EXPECT_EQ(log.LevelOf("Download OK"), kLogTrace);
    for (const std::string& line : log.Lines()) {
        if (line.find("[task::get-igd]") == std::string::npos) continue;
        EXPECT_EQ(line.rfind(start, 0), 0u) << line;
        EXPECT_EQ(line.find("hannel"), std::string::npos) << line;
    }
}

TEST_F(UpnpHttpClientTest, AFailedExchangeIsToldAtTheInfoLevel) {
    uint16_t closedPort = 0;
    {
        boost::asio::ip::tcp::acceptor acceptor(loop.context(), {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
        closedPort = acceptor.local_endpoint().port();
    }
    supernodetest::EngineLogLines log(true);
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort) + "/rootDesc.xml";
    Fetch(url);
    EXPECT_EQ(listener->status, -1);
    const std::string failed =
        log.Find("::[task::get-igd]Connect to server failed, host(127.0.0.1:" + std::to_string(closedPort) + "), url(" +
                 url + ") (");
    EXPECT_EQ(failed.rfind("tools::upnp::HttpClient(", 0), 0u) << failed;
    EXPECT_EQ(log.LevelOf("Connect to server failed"), kLogInfo);
    EXPECT_TRUE(log.Contains("::[task::get-igd]Download FAILED, url(" + url + "), response code(-1), version()"));
    EXPECT_EQ(log.LevelOf("Download FAILED"), kLogTrace);
}

// A body without a length ends with the connection: the exchange worked,
// and that end of the stream is told at the info level like any other.
TEST_F(UpnpHttpClientTest, TellsTheCloseThatEndsABodyWithoutALength) {
    supernodetest::HttpTestPeer gateway(loop.context(), [](const std::string&) {
        return std::vector<std::string>{"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<root/>"};
    });
    supernodetest::EngineLogLines log(true);
    const std::string address = "127.0.0.1:" + std::to_string(gateway.port());
    const std::string url = "http://" + address + "/rootDesc.xml";
    Fetch(url);
    EXPECT_EQ(listener->status, 200);
    EXPECT_EQ(listener->body, "<root/>");
    const std::string line =
        log.Find("::[task::get-igd]Read failed from(" + address + "), url(" + url + ") (2:End of file)");
    EXPECT_EQ(line.rfind("tools::upnp::HttpClient(", 0), 0u) << line;
    EXPECT_EQ(log.LevelOf("Read failed from"), kLogInfo);
    EXPECT_TRUE(log.Contains("::[task::get-igd]Download OK, url(" + url + ")"));
}

}  // namespace
}  // namespace tools::upnp
