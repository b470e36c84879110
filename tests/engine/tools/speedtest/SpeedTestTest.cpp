#include "engine/tools/speedtest/SpeedTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using nettest::LoopbackHttpServer;
using tools::speedtest::SpeedTest;

// A node-list host and its test nodes on one loopback server: "/fast" sends
// its file at once, "/missing" answers 404, "/slow" answers only after the
// test's per-node time has passed.
class SpeedTestTest : public ::testing::Test {
protected:
    static constexpr size_t kFileSize = 204800;

    LoopbackHttpServer::Reply Answer(const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Reply reply;
        reply.contentType = "application/octet-stream";
        const std::string path = request.target.substr(0, request.target.find('?'));
        if (path == "/recommend") {
            ++listRequests;
            reply.contentType = "text/xml";
            reply.status = listStatus;
            reply.body = nodeList;
        } else if (path == "/fast") {
            reply.body.assign(kFileSize, 'x');
        } else if (path == "/slow") {
            reply.body.assign(1024, 'x');
            reply.delay = 2.5;
        } else {
            reply.status = 404;
            reply.body = "no such file";
        }
        return reply;
    }

    std::shared_ptr<SpeedTest> NewTest() {
        auto test = std::make_shared<SpeedTest>(io.context());
        test->nodeListHost = "127.0.0.1:" + std::to_string(server.port());
        return test;
    }
    std::string NodeList(const std::string& nodes) {
        return "<?xml version=\"1.0\"?><root><host>h1</host><geo>CN.1.2</geo><ipstart>10.0.0.0</ipstart>"
               "<ipend>10.0.0.255</ipend><desc>loopback</desc><nodelist>" +
               nodes + "</nodelist></root>";
    }
    std::string Node(const char* gone, const char* name, const std::string& path) {
        return std::string("<node gone=\"") + gone + "\" name=\"" + name + "\" a=\"3\" b=\"4\" c=\"5\">" +
               server.url(path) + "</node>";
    }
    bool Finish(SpeedTest& test) {
        return io.runUntil([&test] { return !test.isRunning(); }, 20.0);
    }
    // What python3 reads from a result: one line per printed value.
    std::string Python(const std::string& text, const std::string& program) {
        const auto file = dir / "result";
        testsupport::writeFile(file, text);
        std::string output;
        testsupport::runCommand("python3 -c '" + program + "' " + file.string(), &output);
        return output;
    }

    supernodetest::QuietEngineLog log;
    testsupport::EngineLoop io;
    testsupport::TempDir dir;
    std::atomic<int> listRequests{0};
    int listStatus = 200;
    std::string nodeList;
    LoopbackHttpServer server{[this](const LoopbackHttpServer::Request& r) { return Answer(r); }};
};

TEST_F(SpeedTestTest, MeasuresEveryListedNodeAndReportsErrorsAndTimeouts) {
    // The slow node goes last: the server answers one request at a time.
    nodeList = NodeList(Node("g1", "fast", "/fast") + Node("g2", "missing", "/missing") +
                        // Attributes count by position, not by name.
                        "<node name=\"first\" gone=\"second\">" + server.url("/fast") + "</node>" +
                        Node("g3", "slow", "/slow"));
    auto test = NewTest();
    test->start(3, 1, 6);
    ASSERT_TRUE(Finish(*test));
    EXPECT_EQ(server.requests().front().target, "/recommend?format=2&mode=1&random=0&size=3");

    const std::string json = test->getResult("json");
    EXPECT_EQ(Python(json,
                     "import json,sys; r = json.load(open(sys.argv[1])); "
                     "print(r[\"host\"], r[\"geo\"], r[\"ipstart\"], r[\"ipend\"], r[\"desc\"], r[\"status\"], "
                     "r[\"allfinish\"]); "
                     "[print(i[\"gone\"], i[\"name\"], i[\"result\"], i[\"failed\"], i[\"size\"], i[\"speed\"] > 0, "
                     "type(i[\"utime\"]).__name__, i[\"url\"].rsplit(\"/\", 1)[1]) for i in r[\"items\"]]"),
              "h1 CN.1.2 10.0.0.0 10.0.0.255 loopback 1 1\n"
              "g1 fast OK False 204800 True int fast\n"
              "g2 missing Error True 12 False int missing\n"
              "first second OK False 204800 True int fast\n"
              "g3 slow Timeout True 0 False int slow\n");

    const std::string xml = test->getResult("xml");
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<root>\n    <type>", 0), 0u)
        << xml;
    EXPECT_EQ(Python(xml,
                     "import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                     "print([c.tag for c in r][:8], r.findtext(\"type\"), r.findtext(\"status\"), "
                     "r.findtext(\"allfinish\")); "
                     "[print(n.findtext(\"host\"), list(n.find(\"node\").attrib), n.find(\"node\").get(\"gone\"), "
                     "n.find(\"node\").get(\"result\"), n.find(\"node\").get(\"failed\")) "
                     "for n in r.findall(\"nodeinfo\")]"),
              "['type', 'host', 'ipstart', 'ipend', 'geo', 'desc', 'status', 'allfinish'] testspeed 1 1\n"
              "h1 ['failed', 'gone', 'speed', 'utime', 'size', 'url', 'name', 'result'] g1 OK 0\n"
              "h1 ['failed', 'gone', 'speed', 'utime', 'size', 'url', 'name', 'result'] g2 Error 1\n"
              "h1 ['failed', 'gone', 'speed', 'utime', 'size', 'url', 'name', 'result'] first OK 0\n"
              "h1 ['failed', 'gone', 'speed', 'utime', 'size', 'url', 'name', 'result'] g3 Timeout 1\n");
    ASSERT_EQ(test->items().size(), 4u);
    const int64_t fastSpeed = test->items()[0].speed;
    EXPECT_NE(xml.find("speed=\"" + std::to_string(fastSpeed / 1024) + "\""), std::string::npos)
        << "the XML gives kilobytes per second";
    EXPECT_NE(json.find("\"speed\":" + std::to_string(fastSpeed)), std::string::npos);
}

TEST_F(SpeedTestTest, NodeListProblemsEndTheTest) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        int32_t nodeLimit;
        int32_t listStatus;
        size_t tested;
        int allfinish;
    };
    const Case cases[] = {
        {"not XML", 200, "<root><nodelist>", 6, SpeedTest::kListUnreadable, 0, 0},
        {"HTTP error", 500, "", 6, SpeedTest::kListUnreadable, 0, 0},
        {"node limit 0", 200, "", 0, SpeedTest::kListReceived, 0, 1},
        {"one node", 200, "one", 6, SpeedTest::kListReceived, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listStatus = c.status;
        if (c.body == "one") {
            nodeList = NodeList(Node("g1", "fast", "/fast"));
        } else if (c.body.empty() && c.status == 200) {
            nodeList = NodeList(Node("g1", "fast", "/fast") + Node("g2", "fast", "/fast"));
        } else {
            nodeList = c.body;
        }
        auto test = NewTest();
        test->start(2, 5, c.nodeLimit);
        ASSERT_TRUE(Finish(*test));
        EXPECT_EQ(test->status(), c.listStatus);
        const std::string text = test->getJsonResult();
        json::Value result;
        ASSERT_TRUE(json::Reader().parse(text, result)) << text;
        EXPECT_EQ(result["items"].size(), c.tested) << text;
        EXPECT_EQ(result["allfinish"].asInt(), c.allfinish) << text;
    }
}

TEST_F(SpeedTestTest, RestartsOnlyForOtherValues) {
    nodeList = NodeList(Node("g3", "slow", "/slow"));
    auto test = NewTest();
    test->start(2, 5, 6);
    ASSERT_TRUE(io.runUntil([&] { return !test->items().empty(); }));
    test->start(2, 5, 6);
    EXPECT_TRUE(test->isRunning());
    EXPECT_EQ(test->items().size(), 1u) << "the same values leave the running test alone";
    test->start(4, 5, 6);
    EXPECT_TRUE(test->items().empty()) << "other values start a new test";
    ASSERT_TRUE(io.runUntil([&] { return !test->items().empty(); }));
    EXPECT_EQ(listRequests.load(), 2);
    EXPECT_EQ(server.requests().back().target, "/recommend?format=2&mode=1&random=0&size=4");
    test->stop();
    EXPECT_FALSE(test->isRunning());
}

}  // namespace
