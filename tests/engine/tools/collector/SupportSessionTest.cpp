#include "engine/tools/collector/SupportSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/tools/collector/SupportCallback.h"
#include "platform/foundation/Asio.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/core/supernode/WebSocketPythonPeer.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/TestSupport.h"

namespace {

using tools::collector::SupportSession;

// The local server's part: a report with the module and the log records
// after the given time, which it advances.
class RecordingSupportCallback : public tools::collector::SupportCallback {
public:
    void collectSupportInfo(const json::Value& options, json::Value& report, int64_t& lastPipeLogTime) override {
        this->options.push_back(options);
        report["module"]["version"] = "0.9.86";
        report["logs"] = json::Value(json::arrayValue);
        lastPipeLogTime += 100;
    }
    std::vector<json::Value> options;
};

class SupportSessionTest : public ::testing::Test {
protected:
    // The log host in the given mode, and a session pointed at it; a host
    // that never starts ends the test, which has no session then.
    void Serve(const std::string& mode) {
        host = std::make_unique<supernodetest::WebSocketPythonPeer>(
            testsupport::sourceDir() / "tests/engine/tools/collector/support_server.py",
            std::vector<std::string>{mode});
        const int port = host->WaitForPort();
        ASSERT_GT(port, 0) << "the support host did not start";
        Edit(environment).settings.moduleVersion = "RVN-0.9.86";
        Edit(environment).settings.externalAppId = "4000";
        session = std::make_shared<SupportSession>(io.context(), environment, callback);
        session->url = "ws://127.0.0.1:" + std::to_string(port) + SupportSession::kPath;
    }
    static json::Value Params(const char* contact, const char* remarks) {
        json::Value params(json::objectValue);
        params["contact"] = contact;
        params["remarks"] = remarks;
        return params;
    }
    // What the host received, one object per message.
    std::vector<json::Value> Received(const char* action) const {
        std::vector<json::Value> found;
        for (const std::string& line : host->Lines()) {
            json::Value value;
            if (line.empty() || line[0] != '{' || !json::Reader().parse(line, value)) continue;
            if (value["header"]["action"].asString() == action) found.push_back(value);
        }
        return found;
    }
    // Stops the session so the host ends, and waits for that.
    void TearDown() override {
        if (session) session->stop(true);
        if (host) io.runUntil([this] { return host->Finished(); }, 20.0);
    }

    supernodetest::QuietEngineLog log;
    testsupport::EngineLoop io;
    core::supernode::Enviroment environment;
    RecordingSupportCallback callback;
    std::unique_ptr<supernodetest::WebSocketPythonPeer> host;
    std::shared_ptr<SupportSession> session;
};

TEST_F(SupportSessionTest, IntroducesTheDeviceAndReportsEveryInterval) {
    ASSERT_NO_FATAL_FAILURE(Serve("session"));
    json::Value params = Params("13800000000", "no picture");
    params["npl"] = "1";
    params["nnl"] = "0";
    session->open(nullptr, params);
    ASSERT_TRUE(io.runUntil([&] { return Received("reportLogRequest").size() >= 2; }, 20.0));
    EXPECT_EQ(session->errorCode(), 0);
    EXPECT_EQ(session->serviceNumber(), "0000012345") << "the session id padded to ten characters";

    const std::vector<json::Value> created = Received("createSessionRequest");
    ASSERT_EQ(created.size(), 1u);
    const json::Value& header = created[0]["header"];
    EXPECT_EQ(created[0]["path"].asString(), SupportSession::kPath);
    EXPECT_EQ(header["contact"].asString(), "13800000000");
    EXPECT_EQ(header["remarks"].asString(), "no picture");
    EXPECT_EQ(header["clientVersion"].asString(), "RVN-0.9.86");
    EXPECT_EQ(header["appId"].asString(), "4000");
    EXPECT_NE(header["clientTime"].type(), json::stringValue) << "the time is a number";
    EXPECT_GT(header["clientTime"].asInt64(), 0);
    for (const json::Value& report : Received("reportLogRequest")) {
        EXPECT_EQ(report["header"]["contentEncoding"].asString(), "gzip");
        EXPECT_EQ(report["bodyKeys"].size(), 2u);
        EXPECT_EQ(report["bodyKeys"][0u].asString(), "logs");
    }
    ASSERT_GE(callback.options.size(), 2u);
    EXPECT_TRUE(callback.options[0]["needProcessList"].asBool());
    EXPECT_FALSE(callback.options[0]["needNetworkList"].asBool());
    EXPECT_TRUE(callback.options[0]["segmentStartWithPlayer"].asBool());
    EXPECT_EQ(callback.options[1]["logPipeTime"].asInt64(), 100) << "each report continues where the last ended";

    // The same texts within the join window share the session.
    session->open(nullptr, Params("13800000000", "no picture"));
    ASSERT_TRUE(io.runUntil([&] { return Received("reportLogRequest").size() >= 3; }, 20.0));
    EXPECT_EQ(Received("createSessionRequest").size(), 1u);

    json::Value state;
    session->stop(true);
    session->getState(state);
    EXPECT_EQ(state["errorCode"].asInt(), SupportSession::kIdle);
    EXPECT_GE(state["totalSubmitTimes"].asInt64(), 3);
}

TEST_F(SupportSessionTest, EndingsLeaveTheSessionIdle) {
    struct Case {
        const char* mode;
        size_t sessionRequests;  // connections the host saw
    };
    const Case cases[] = {
        {"redirect", 1 + SupportSession::kMaxRedirects},
        {"close", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_NO_FATAL_FAILURE(Serve(c.mode));
        session->open(nullptr, Params("c", "r"));
        ASSERT_TRUE(io.runUntil([&] { return host->Finished(); }, 25.0));
        EXPECT_EQ(Received("createSessionRequest").size(), c.sessionRequests);
        EXPECT_EQ(session->errorCode(), SupportSession::kIdle);
        EXPECT_TRUE(Received("reportLogRequest").empty()) << "no session, no upload";
    }
}

TEST_F(SupportSessionTest, MessagesWithTrailingBytesAreIgnored) {
    ASSERT_NO_FATAL_FAILURE(Serve("garbage"));
    session->open(nullptr, Params("c", "r"));
    ASSERT_TRUE(io.runUntil([&] { return !Received("reportLogRequest").empty(); }, 20.0));
    EXPECT_EQ(session->serviceNumber(), "0000012345");

    struct Case {
        const char* name;
        std::string message;
        bool decoded;
    };
    const std::string whole = SupportSession::encodeMessage(Params("a", "b"), "body");
    const Case cases[] = {
        {"whole", whole, true},
        {"trailing byte", whole + "x", false},
        {"body cut short", whole.substr(0, whole.size() - 1), false},
        {"no body length", whole.substr(0, whole.size() - 8), false},
        {"three bytes", std::string(3, '\0'), false},
        {"header length beyond the end", std::string("\x7F\xFF\xFF\xFF", 4) + "{}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json::Value header;
        std::string body;
        EXPECT_EQ(SupportSession::decodeMessage(c.message.data(), c.message.size(), header, body), c.decoded);
        if (c.decoded) {
            EXPECT_EQ(body, "body");
        }
    }
}

// A session that expired arms its close; a new open in the meantime must
// not be closed by that earlier, cancelled wait.
TEST_F(SupportSessionTest, CancelledCloseDoesNotEndTheNextSession) {
    ASSERT_NO_FATAL_FAILURE(Serve("expired-once"));
    session->open(nullptr, Params("c", "first"));
    // One handler at a time, so the new open comes before the close runs.
    while (session->serviceNumber().empty() && !host->Finished()) io.context().run_one_for(std::chrono::seconds(1));
    ASSERT_EQ(session->serviceNumber(), "0000012345");
    session->open(nullptr, Params("c", "second"));
    ASSERT_TRUE(io.runUntil([&] { return Received("reportLogRequest").size() >= 3; }, 20.0))
        << "the second session goes on reporting";
    EXPECT_EQ(session->errorCode(), 0);
    EXPECT_EQ(Received("createSessionRequest").size(), 2u);
}

}  // namespace
