// The download list wrapper against a scripted local server on loopback.
#include "engine/platform/RvnDownloads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using nettest::LoopbackHttpServer;

// A local server whose answer the test can change while the listener runs.
class ScriptedServer {
public:
    ScriptedServer()
        : server_([this](const LoopbackHttpServer::Request&) {
              std::lock_guard<std::mutex> lock(mutex_);
              return reply_;
          }) {}

    void answer(int status, std::string body, std::string contentType = "text/xml") {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_.status = status;
        reply_.body = std::move(body);
        reply_.contentType = std::move(contentType);
    }
    RvnPortSource port() const {
        const int port = server_.port();
        return [port] { return port; };
    }
    std::vector<std::string> targets() const {
        std::vector<std::string> targets;
        for (const auto& request : server_.requests()) targets.push_back(request.target);
        return targets;
    }

private:
    std::mutex mutex_;
    LoopbackHttpServer::Reply reply_{200, "application/json; charset=utf-8",
                                     R"({"state":{"code":1,"msg":" successes"}})"};
    LoopbackHttpServer server_;
};

RvnDownloadItem itemWithTask(const std::string& taskid) {
    RvnDownloadItem item;
    item.taskid_ = taskid;
    return item;
}

std::vector<std::string> taskIds(const std::vector<RvnDownloadItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.taskid_);
    return ids;
}

// Waits for what the listener does in a pass or two: far above what a loaded
// machine adds, far below its pause when a test lengthens it.
constexpr double kWait = 30;
constexpr double kLongPause = 600;

bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string listOf(const std::vector<std::string>& ids) {
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resources>\n";
    for (const auto& id : ids) document += "  <resource>\n    <taskid_>" + id + "</taskid_>\n  </resource>\n";
    return document + "</resources>\n";
}

using Action = bool (RvnDownloads::*)(const RvnDownloadItem&);

TEST(RvnDownloadsTest, EachActionAsksItsRouteWithTheTaskId) {
    const std::vector<std::pair<Action, std::string>> actions{
        {&RvnDownloads::remove, "delete"}, {&RvnDownloads::pause, "pause"}, {&RvnDownloads::resume, "resume"},
        {&RvnDownloads::prefer, "prefer"}, {&RvnDownloads::up, "up"},       {&RvnDownloads::down, "down"},
    };
    ScriptedServer server;
    RvnDownloads downloads(server.port(), "tablet", "unused");
    const RvnDownloadItem item = itemWithTask("0cc175b9c0f1b6a831c399e269772661");
    std::vector<std::string> expected;
    for (const auto& [action, name] : actions) {
        EXPECT_TRUE((downloads.*action)(item)) << name;
        expected.push_back("/download/" + name + "?apptag_=tablet&taskid=0cc175b9c0f1b6a831c399e269772661");
    }
    EXPECT_EQ(server.targets(), expected);
    EXPECT_EQ(downloads.getHttpUrl("pause", item), "http://127.0.0.1:" + std::to_string(server.port()()) + expected[1]);
}

TEST(RvnDownloadsTest, AddSendsEveryValueSoTheQueryStaysIntact) {
    ScriptedServer server;
    RvnDownloads downloads(server.port(), "tablet&x=1", "");
    // Its Base64 holds "+", "/" and "="; a query reader turns a bare "+" into a blank.
    const std::string source = "http://cdn.example/v.mp4?a=1&b=>>?~&c=??";
    const std::string path = "/data/my clips/a&b #1+.mp4";
    const std::string name = "比赛 录像";
    ASSERT_TRUE(downloads.add(source, path, name, "not sent"));
    ASSERT_EQ(server.targets().size(), 1u);
    const std::string target = server.targets()[0];
    EXPECT_EQ(target.rfind("/download/add?file_hold=1&enc=base64&filepath=", 0), 0u) << target;

    // Python's query reader decodes what the engine's does ("%XX" and "+").
    std::string decoded;
    ASSERT_EQ(testsupport::runCommand("python3 -c 'import sys, json, base64, urllib.parse as u\n"
                                      "q = u.parse_qs(u.urlsplit(sys.argv[1]).query, strict_parsing=True)\n"
                                      "print(json.dumps({k: v[0] for k, v in q.items()} | "
                                      "{\"url\": base64.b64decode(q[\"url\"][0], validate=True).decode(), "
                                      "\"name\": base64.b64decode(q[\"name\"][0], validate=True).decode()}))' '" +
                                          target + "'",
                                      &decoded),
              0);
    const nlohmann::json query = nlohmann::json::parse(decoded);
    EXPECT_EQ(query, (nlohmann::json{{"file_hold", "1"},
                                     {"enc", "base64"},
                                     {"filepath", path},
                                     {"apptag", "tablet&x=1"},
                                     {"name", name},
                                     {"url", source}}));
}

TEST(RvnDownloadsTest, OnlyAMissingAnswerCountsAsFailure) {
    ScriptedServer server;
    server.answer(500, "broken", "text/plain");
    RvnDownloads answered(server.port(), "tablet", "");
    EXPECT_TRUE(answered.pause(itemWithTask("t1")));
    EXPECT_TRUE(answered.add("http://cdn.example/a.mp4", "/tmp/a.mp4", "a", ""));

    int closedPort = 0;
    {
        ScriptedServer gone;
        closedPort = gone.port()();
    }
    RvnDownloads unreachable([closedPort] { return closedPort; }, "tablet", "");
    EXPECT_FALSE(unreachable.pause(itemWithTask("t1")));
    EXPECT_FALSE(unreachable.add("http://cdn.example/a.mp4", "/tmp/a.mp4", "a", ""));
    RvnDownloads notStarted([] { return 0; }, "tablet", "");
    EXPECT_FALSE(notStarted.resume(itemWithTask("t1")));
}

TEST(RvnDownloadsTest, AnItemWithoutTaskIdNeverActsOnEveryTask) {
    ScriptedServer server;
    RvnDownloads downloads(server.port(), "tablet", "");
    EXPECT_FALSE(downloads.remove(RvnDownloadItem{}));
    EXPECT_TRUE(server.targets().empty());
}

TEST(RvnDownloadsTest, ListenerFillsTheListAndRefreshesIt) {
    ScriptedServer server;
    server.answer(200, listOf({"a", "b"}));
    RvnDownloads downloads(server.port(), "tablet", "");
    downloads.setListenerPeriod(0.1);
    downloads.startListener();
    ASSERT_TRUE(waitFor([&] { return downloads.items().size() == 2; }, kWait));
    EXPECT_EQ(taskIds(downloads.items()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(server.targets()[0], "/state/downloads?format=xml");

    server.answer(200, listOf({"c"}));
    ASSERT_TRUE(waitFor([&] { return taskIds(downloads.items()) == std::vector<std::string>{"c"}; }, kWait));

    // The engine's JSON answer is no list document: the list stays.
    server.answer(200, R"({"state":{"resources":[]}})", "application/json");
    const size_t asked = server.targets().size();
    ASSERT_TRUE(waitFor([&] { return server.targets().size() > asked; }, kWait));
    EXPECT_EQ(taskIds(downloads.items()), std::vector<std::string>{"c"});
}

// The listener pauses far longer than the test waits, so only a pass that
// began again could ask the server a second time.
TEST(RvnDownloadsTest, StoppedListenerIsNotStartedAgain) {
    ScriptedServer server;
    server.answer(200, listOf({"a"}));
    RvnDownloads downloads(server.port(), "tablet", "");
    downloads.setListenerPeriod(kLongPause);
    downloads.startListener();
    ASSERT_TRUE(waitFor([&] { return downloads.items().size() == 1; }, kWait));
    downloads.stopListener();
    downloads.startListener();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(server.targets().size(), 1u);
}

// A listener in its pause is woken: stopping and releasing take no part of it.
TEST(RvnDownloadsTest, StopAndReleaseDoNotWaitOutTheListenersPause) {
    for (const bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst ? "stopped, then released" : "released");
        ScriptedServer server;
        server.answer(200, listOf({"a"}));
        auto downloads = std::make_unique<RvnDownloads>(server.port(), "tablet", "");
        downloads->setListenerPeriod(kLongPause);
        downloads->startListener();
        ASSERT_TRUE(waitFor([&] { return downloads->items().size() == 1; }, kWait));
        const auto releasing = std::chrono::steady_clock::now();
        if (stopFirst) downloads->stopListener();
        downloads.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - releasing, std::chrono::duration<double>(kWait));
    }
}

struct ParseCase {
    const char* name;
    std::vector<std::string> before;
    std::string document;
    std::vector<std::string> after;
};

TEST(RvnDownloadsTest, ListDocumentsApplyInDocumentOrder) {
    const std::vector<ParseCase> cases{
        {"two resources", {"old"}, listOf({"a", "b"}), {"a", "b"}},
        {"resources alone empties", {"old"}, "<resources/>", {}},
        {"text runs on after state",
         {},
         "<resources><resource><state>3</state><taskid_>a</taskid_></resource></resources>",
         {"3a"}},
        {"text runs on after type",
         {},
         "<resources><resource><type>vod</type><taskid_>a</taskid_></resource></resources>",
         {"voda"}},
        {"text runs on after an inner resources",
         {},
         "<resource><resources>x</resources><taskid_>a</taskid_></resource>",
         {"xa"}},
        {"unknown elements are dropped",
         {},
         "<resources><resource><colour>red</colour><taskid_ kind='md5'>a</taskid_></resource></resources>",
         {"a"}},
        {"values outside a resource are dropped",
         {},
         "<resources><taskid_>x</taskid_><resource><taskid_>a</taskid_></resource></resources>",
         {"a"}},
        {"a resource without resources is appended",
         {"old"},
         "<resource><taskid_>a</taskid_></resource>",
         {"old", "a"}},
        {"nested resources hand over one item",
         {},
         "<resources><resource><resource><taskid_>a</taskid_></resource></resource></resources>",
         {"a"}},
        {"engine JSON", {"old"}, R"({"state":{"code":0},"resources":[]})", {"old"}},
        {"empty text", {"old"}, "", {"old"}},
        {"cut-off document", {"old"}, "<resources><resource><taskid_>a</taskid_></resource>", {"old"}},
        {"mismatched end", {"old"}, "<resources></resource>", {"old"}},
        {"too deep", {"old"}, std::string(100000, '<') + "resources>", {"old"}},
        {"wrong root", {"old"}, "<html><body><taskid_>a</taskid_></body></html>", {"old"}},
        {"cut inside a value", {"old"}, "<resources><resource><taskid_>a", {"old"}},
        {"cut inside a tag", {"old"}, "<resources><resource><taskid_>a</task", {"old"}},
        {"cut after a UTF-8 lead byte", {"old"}, "<resources><resource><taskid_>a\xE6", {"old"}},
        {"bytes that are not UTF-8 are kept and swallow no markup",
         {},
         "<resources><resource><taskid_>a\xE6</taskid_></resource><resource><taskid_>\xFF\xC3(</taskid_>"
         "</resource></resources>",
         {"a\xE6", "\xFF\xC3("}},
        {"huge value",
         {},
         "<resources><resource><taskid_ note='" + std::string(1 << 20, 'n') + "'>" + std::string(1 << 20, 'a') +
             "</taskid_></resource></resources>",
         {std::string(1 << 20, 'a')}},
    };
    for (const auto& c : cases) {
        RvnDownloads downloads([] { return 0; }, "tablet", "");
        std::vector<RvnDownloadItem> before;
        for (const auto& id : c.before) before.push_back(itemWithTask(id));
        downloads.setItems(before);
        downloads.parseList(c.document);
        EXPECT_EQ(taskIds(downloads.items()), c.after) << c.name;
    }
}

TEST(RvnDownloadsTest, ListReaderStopsAtTheEndOfTheDocument) {
    for (const char* lead : {"\xC3", "\xE6", "\xF0"}) {
        RvnDownloads downloads([] { return 0; }, "tablet", "");
        downloads.setItems({itemWithTask("old")});
        // A reader that ran over the end would find a whole list there.
        const std::string cut = std::string("<resources><resource><taskid_>a") + lead;
        downloads.parseList(testsupport::withStaleTail(cut, "xxx</taskid_></resource></resources>"));
        EXPECT_EQ(taskIds(downloads.items()), std::vector<std::string>{"old"}) << lead;
    }
}

TEST(RvnDownloadsTest, ValuesAreReadAsTheirMembersTypes) {
    RvnDownloads downloads([] { return 0; }, "tablet", "");
    std::string fields;
    fields += "<apptag_>tablet</apptag_><taskid_>t1</taskid_><state_>4294967296</state_>";
    fields += "<stateName_>running</stateName_><removedState_>-2</removedState_><priority_> 7</priority_>";
    fields += "<errorCode_>12abc</errorCode_><url_>http://cdn.example/a.mp4?x=1&amp;y=2</url_>";
    fields += "<filename_>比赛.mp4</filename_><filepathTmp_>/d/比赛.mp4.tmp</filepathTmp_>";
    fields += "<filepath_>/d/比赛.mp4</filepath_><createTime_>1700000000000000</createTime_>";
    fields += "<progress_>0.75</progress_><finishedSize_>5000000000</finishedSize_>";
    fields += "<size_>99999999999999999999</size_><fileext_>mp4</fileext_><downloadRate_>fast</downloadRate_>";
    fields += "<expireTime_>never</expireTime_><fileErrorCode_>3000000000</fileErrorCode_>";
    fields += "<base64Url_>aHR0cA==</base64Url_><other_><![CDATA[<raw>]]></other_>";
    downloads.parseList("<resources><resource>" + fields + "</resource></resources>");
    ASSERT_EQ(downloads.items().size(), 1u);
    const RvnDownloadItem item = downloads.items()[0];
    EXPECT_EQ(item.apptag_, "tablet");
    EXPECT_EQ(item.taskid_, "t1");
    EXPECT_EQ(item.state_, 4294967296);
    EXPECT_EQ(item.stateName_, "running");
    EXPECT_EQ(item.removedState_, -2);
    EXPECT_EQ(item.priority_, 7);
    EXPECT_EQ(item.errorCode_, 12);
    EXPECT_EQ(item.url_, "http://cdn.example/a.mp4?x=1&y=2");
    EXPECT_EQ(item.filename_, "比赛.mp4");
    EXPECT_EQ(item.filepathTmp_, "/d/比赛.mp4.tmp");
    EXPECT_EQ(item.filepath_, "/d/比赛.mp4");
    EXPECT_EQ(item.createTime_, "1700000000000000");
    EXPECT_FLOAT_EQ(item.progress_, 0.75f);
    EXPECT_EQ(item.finishedSize_, 5000000000);
    EXPECT_EQ(item.size_, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(item.fileext_, "mp4");
    EXPECT_EQ(item.downloadRate_, 0);
    EXPECT_EQ(item.expireTime_, "never");
    EXPECT_EQ(item.fileErrorCode_, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(item.base64Url_, "aHR0cA==");
    EXPECT_EQ(item.other_, "<raw>");
}

}  // namespace
