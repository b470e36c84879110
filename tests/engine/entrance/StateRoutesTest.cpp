// The state, control and report routes of the daemon, read with curl and
// python's json module.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/engine/entrance/RvndProcess.h"
#include "tests/support/TestSupport.h"

namespace {

class StateRoutesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GT(port_ = daemon_.WaitForPort(), 0) << daemon_.Output(); }

    std::string Url(const std::string& pathAndQuery) const {
        return "'http://127.0.0.1:" + std::to_string(port_) + pathAndQuery + "'";
    }

    // The reply parsed by python and the expression's value written back as
    // sorted compact JSON; "ERROR" when the body is no JSON.
    std::string Json(const std::string& pathAndQuery, const std::string& expression = "d") const {
        const auto script = dir_ / "extract.py";
        testsupport::writeFile(script,
                               "import json, sys\ntry:\n    d = json.load(sys.stdin)\nexcept ValueError:\n"
                               "    print('ERROR')\n    sys.exit()\nprint(json.dumps(" +
                                   expression + ", sort_keys=True, separators=(',', ':')))\n");
        std::string output;
        testsupport::runCommand(
            "curl -s --max-time 5 --compressed " + Url(pathAndQuery) + " | python3 " + script.string(), &output);
        if (!output.empty() && output.back() == '\n') output.pop_back();
        return output;
    }

    // Status line and content type.
    std::string Head(const std::string& pathAndQuery) const {
        std::string output;
        testsupport::runCommand(
            "curl -s -i --max-time 5 " + Url(pathAndQuery) + " | tr -d '\\r' | grep -E '^(HTTP|Content-Type)'",
            &output);
        return output;
    }

    testsupport::TempDir dir_;
    entrancetest::Daemon daemon_{"port=0&log_type=0", dir_ / "out.txt", (dir_ / "none").string()};
    int port_ = 0;
};

TEST_F(StateRoutesTest, FixedStateAnswers) {
    EXPECT_EQ(Head("/state/ok"), "HTTP/1.1 200 OK\nContent-Type: text/plain\n");
    EXPECT_EQ(Head("/state/list"), "HTTP/1.1 404 NOT FOUND\nContent-Type: text/plain\n");
    EXPECT_EQ(Head("/state/config"), "HTTP/1.1 200 OK\nContent-Type: application/json; charset=utf-8\n");
    EXPECT_EQ(Json("/state/config"), R"({"state":{"config":{"running":{"disable_proxy":false}},"type":"config"}})");
    std::string body;
    testsupport::runCommand("curl -s " + Url("/state/config"), &body);
    EXPECT_NE(body.find("\n   "), std::string::npos) << "styled: " << body;
}

TEST_F(StateRoutesTest, CurrentStateAndSupportInformation) {
    EXPECT_EQ(Json("/state/current", "[d['state']['type'], d['state']['app']['version'], 'global' in d['state']]"),
              R"(["current","0.9.86",true])");
    // The support document shows the host as the last report refreshed it.
    Json("/report/common?rvn=1&needCurrentProcess=1", "d['errorcode']");
    EXPECT_EQ(Json("/state/current?rvn=1&needCurrentProcess=1",
                   "[d['module']['version'], d['system']['process']['id'] > 0, sorted(d)]"),
              R"(["0.9.86",true,["channels","enviroment","manager","module","support","system"]])");
}

TEST_F(StateRoutesTest, PlayStateOfAnUnknownChannelIsNotFound) {
    EXPECT_EQ(Head("/state/play?rvn=1&enc=raw&url=http%3A%2F%2F127.0.0.1%3A9%2Fnone.m3u8"),
              "HTTP/1.1 404 Channel Not Found\nContent-Type: text/plain\n");
}

TEST_F(StateRoutesTest, ControlParamsApplyKnownKeysAndReportTheLastError) {
    const std::pair<std::string, std::string> cases[] = {
        {"enviroment.p2pEnabled=true&enviroment.protocolCdnDisabled=true",
         R"({"enviroment.p2pEnabled":true,"enviroment.protocolCdnDisabled":false,"errorCode":0,"errorDetails":""})"},
        {"foo=1&log.level=254", R"({"errorCode":20,"errorDetails":"Key(foo) not supported yet","log.level":254})"},
        {"hls.notifyMaxSleepTime=60000000", R"({"errorCode":0,"errorDetails":"","hls.notifyMaxSleepTime":300000000})"},
        {"hls.notifyMaxSleepTime=120000000", R"({"errorCode":0,"errorDetails":"","hls.notifyMaxSleepTime":120000000})"},
        {"enviroment.customContextParams=%7B%22a%22%3A1%7D",
         R"({"enviroment.customContextParams":{"a":1},"errorCode":0,"errorDetails":""})"},
        {"enviroment.customContextParams=%7Bbroken&enviroment.downloadParallelCount=0", R"([2,true,1])"},
    };
    for (const auto& [query, expected] : cases) {
        const bool broken = query.find("broken") != std::string::npos;
        const std::string expression =
            broken ? "[d['errorCode'], d['errorDetails'].startswith('Parse custom context json parameters failed: '), "
                     "d['enviroment.downloadParallelCount']]"
                   : "d";
        EXPECT_EQ(Json("/control/params?" + query, expression), expected) << query;
    }
    // The broken text left the parameters it would have replaced.
    EXPECT_EQ(Json("/report/common?rvn=1", "d['enviroment']['customContextParams']"), R"({"a":1})");
}

TEST_F(StateRoutesTest, ReportRoutesCheckTheVersionAndTheChannel) {
    EXPECT_EQ(Json("/report/common"), R"({"errorcode":"-1","info":"Version is not supported"})");
    EXPECT_EQ(Json("/report/traffic?rvn=0"), R"({"errorcode":"-1","info":"Version is not supported"})");
    EXPECT_EQ(Json("/report/common?rvn=1&needNetworkList=1",
                   "[d['errorcode'], d['info'], d['module']['buildTime'], 'storage' in d['system'], "
                   "any(n['name'] == 'lo' for n in d['system']['networks'])]"),
              R"(["0","success","Dec 29 2015 12:03:29",true,true])");
    EXPECT_EQ(Json("/report/traffic?rvn=1&enc=raw&url=http%3A%2F%2F127.0.0.1%3A9%2Fx"),
              R"j({"errorcode":"-1","info":"channel not found, url(http://127.0.0.1:9/x)"})j");
}

}  // namespace
