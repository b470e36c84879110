#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "NetworkService/API/WNRequest.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/WNDataModel.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/log/Log.h"
#include "platform/net/NetError.h"
#include "platform/net/ServiceHosts.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RequestRecorder.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using nettest::LoopbackHttpServer;

// A paged list of users: valid answers are imported into the store; a
// failure offers the stored users.
class UserListRequest : public WNRequest {
public:
    std::string requestUrl() const override { return "/sms/ipad/v1/users"; }
    std::optional<Parameters> requestArgument() override {
        requestParam()["caller"] = "1014";
        return requestParam();
    }
    nlohmann::json parseModel(const nlohmann::json& answer) override {
        nlohmann::json data = WNRequest::parseModel(answer);
        auto& context = coredata::Stack::shared().defaultContext();
        for (auto& row : context.importArray(UserInfo::kEntityName, data.value("items", nlohmann::json::array())))
            responseModel().push_back(Row(row));
        context.saveToPersistentStore();
        notifySuccess();
        return data;
    }
    std::vector<Row>& getLocalData() override {
        WNRequest::getLocalData();
        if (state == kStateStart || state == kStateRefresh) {
            for (auto& row :
                 coredata::Stack::shared().defaultContext().findAll(UserInfo::kEntityName, std::nullopt, "userId"))
                responseModel().push_back(Row(row));
        }
        return responseModel();
    }
};

using Recorder = apptest::RequestRecorder;

std::vector<std::string> userIds(WNRequest& request) {
    std::vector<std::string> ids;
    for (auto& row : request.responseModel())
        ids.push_back(std::any_cast<std::shared_ptr<coredata::ManagedObject>>(row)->stringValue("userId"));
    return ids;
}

class WNRequestTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        auto& stack = coredata::Stack::shared();
        if (!stack.isSetUp()) {
            ASSERT_EQ(stack.setupAutoMigratingStack(WNDataModel::make()), std::nullopt);
        }
        // Users stored by an earlier test of this process are not ours to offer.
        stack.defaultContext().deleteAllMatching(UserInfo::kEntityName, coredata::Predicate::constant(true));
        ASSERT_EQ(stack.defaultContext().saveToPersistentStoreAndWait(), std::nullopt);
        logger = std::make_shared<apptest::CapturingLogger>();
        logging::Log::addLogger(logger);
        server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
            int index = served++;
            return index < static_cast<int>(replies.size()) ? replies[index] : replies.back();
        });
        net::ServiceHosts::shared().setBase("http://127.0.0.1:" + std::to_string(server->port()));
        request = WNRequest::createRequestWithDelegate<UserListRequest>(recorder);
    }
    void TearDown() override {
        request.reset();
        server.reset();
        net::ServiceHosts::shared().reload();
        apptest::resetAppState();
    }
    void answer(std::vector<LoopbackHttpServer::Reply> scripted) { replies = std::move(scripted); }
    bool runUntilCalls(int count) {
        return testsupport::runMainUntil([&] { return recorder->calls() >= count; });
    }
    // Stores two users through a valid first load.
    void storeTwoUsers() {
        answer({{200, "application/json",
                 R"({"code":200,"data":{"items":[{"user_id":"u1"},{"user_id":"u2"}]},"timestamp":7})"}});
        request->start();
        ASSERT_TRUE(runUntilCalls(1));
        ASSERT_TRUE(coredata::Stack::shared().defaultContext().saveToPersistentStoreAndWait() == std::nullopt);
        served = 0;
        *recorder = Recorder{};
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<apptest::CapturingLogger> logger;
    std::vector<LoopbackHttpServer::Reply> replies{{200, "application/json", "{}"}};
    std::atomic<int> served{0};
    std::unique_ptr<LoopbackHttpServer> server;
    std::shared_ptr<UserListRequest> request;
};

TEST_F(WNRequestTest, ValidEnvelopeFillsRowsAndKeepsTimestamp) {
    answer({{200, "application/json", R"({"code":200,"data":{"items":[{"user_id":"a"}]},"timestamp":1433160000000})"}});
    request->start();
    ASSERT_TRUE(runUntilCalls(1));
    EXPECT_EQ(recorder->successes, 1);
    EXPECT_EQ(userIds(*request), std::vector<std::string>{"a"});
    EXPECT_EQ(request->timestamp, "1433160000000");
    EXPECT_FALSE(request->error.has_value());
    EXPECT_NE(server->requests().at(0).target.find("caller=1014"), std::string::npos);
}

// Every answer that is not {"code": 200 as a number} fails: error envelopes
// with an error record and no stored rows, other answers with an error and
// the stored rows.
TEST_F(WNRequestTest, EnvelopeTable) {
    storeTwoUsers();
    struct Case {
        const char* body;
        int status;
        bool envelope;    // failure as an error envelope
        long recordCode;  // its error record's code
        const char* recordDomain;
    };
    const Case cases[] = {
        {R"({"code":"200","data":{"items":[]}})", 200, true, 200, "unknown error"},
        {R"({"data":{"items":[]}})", 200, true, 0, "unknown error"},
        {R"({"code":404,"msg":"no such interface"})", 200, true, 404, "no such interface"},
        {R"({"code":500.0,"msg":"busy"})", 200, true, 500, "busy"},
        {R"({"code":1e300,"msg":"odd"})", 200, true, 0, "odd"},  // no code a long can hold
        {R"([{"code":200}])", 200, false, 0, ""},
        {R"("text")", 200, false, 0, ""},
        {"", 200, false, 0, ""},
        {R"({"code":200})", 503, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " status " + std::to_string(c.status));
        *recorder = Recorder{};
        answer({{c.status, "application/json", c.body}});
        served = 0;
        // What the page shows now: only a failure that offers stored rows replaces it.
        request->setResponseModel({WNRequest::Row(std::string("shown"))});
        request->start();
        ASSERT_TRUE(runUntilCalls(1));
        testsupport::runMainUntil([] { return false; }, 0.05);
        EXPECT_EQ(recorder->successes, 0);
        EXPECT_EQ(recorder->failures, 1);
        if (c.envelope) {
            EXPECT_FALSE(request->error.has_value());
            ASSERT_EQ(request->errorModel().size(), 1u);
            EXPECT_EQ(request->errorModel()[0].code, c.recordCode);
            EXPECT_EQ(request->errorModel()[0].domain, c.recordDomain);
            ASSERT_EQ(request->responseModel().size(), 1u) << "an error envelope offers no stored rows";
            EXPECT_EQ(std::any_cast<std::string>(request->responseModel()[0]), "shown");
        } else {
            ASSERT_TRUE(request->error.has_value());
            EXPECT_EQ(userIds(*request), (std::vector<std::string>{"u1", "u2"}));
        }
    }
}

TEST_F(WNRequestTest, FailuresLogOnePlainLine) {
    answer({{200, "application/json", R"({"code":404,"msg":"no such interface: 100%"})"}});
    request->start();
    ASSERT_TRUE(runUntilCalls(1));
    std::string url = server->url("/sms/ipad/v1/users?caller=1014");
    EXPECT_TRUE(logger->contains("request:" + url + ", code:404, results:no such interface: 100%"))
        << (logger->lines.empty() ? "" : logger->lines.back());

    answer({{200, "application/json", "[]"}});
    request->start();
    ASSERT_TRUE(runUntilCalls(2));
    EXPECT_TRUE(logger->contains("request:" + url + ", code:-1011, results:")) << logger->lines.back();
    EXPECT_EQ(logger->lines.back().find('\n'), std::string::npos);
}

TEST_F(WNRequestTest, LoggedFailuresMaskCredentialsInTheUrl) {
    answer({{200, "application/json", R"({"code":500,"msg":"busy"})"}});
    request->requestParam()["token"] = "tok-123";
    request->requestParam()["uid"] = "u-456";
    request->requestParam()["key"] = "k-789";
    request->start();
    ASSERT_TRUE(runUntilCalls(1));
    ASSERT_FALSE(logger->lines.empty());
    const auto& line = logger->lines.back();
    for (const char* secret : {"tok-123", "u-456", "k-789"}) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    for (const char* masked : {"token=***", "uid=***", "key=***", "caller=1014"})
        EXPECT_NE(line.find(masked), std::string::npos) << line;
}

// A service that is down is not a device without network: the failure says
// "cannot connect to host" and the page still gets the stored rows.
TEST_F(WNRequestTest, RefusedConnectionFailsAsCannotConnectToHostWithStoredRows) {
    storeTwoUsers();
    std::string url = server->url("/sms/ipad/v1/users?caller=1014");
    server.reset();  // nothing listens on its port any more
    request->start();
    ASSERT_TRUE(runUntilCalls(1));
    EXPECT_EQ(recorder->failures, 1);
    ASSERT_TRUE(request->error.has_value());
    EXPECT_EQ(request->error->code, net::URLError::CannotConnectToHost);
    EXPECT_TRUE(logger->contains("request:" + url + ", code:-1004, results:")) << logger->lines.back();
    EXPECT_EQ(userIds(*request), (std::vector<std::string>{"u1", "u2"}));
}

TEST_F(WNRequestTest, PagingRollsBackOnFailure) {
    request->isPaging = true;
    answer({{200, "application/json", R"({"code":1,"msg":"no"})"}});
    request->requestParam()["page"] = 2;
    request->load();  // asks for page 3
    EXPECT_EQ(request->state, WNRequest::kStateLoad);
    ASSERT_TRUE(runUntilCalls(1));
    EXPECT_NE(server->requests().at(0).target.find("page=3"), std::string::npos);
    EXPECT_EQ(request->requestParam()["page"].asInteger(), 2);

    request->requestParam().erase("page");
    request->load();  // no page: asks for page 2
    ASSERT_TRUE(runUntilCalls(2));
    EXPECT_NE(server->requests().at(1).target.find("page=2"), std::string::npos);
    EXPECT_EQ(request->requestParam()["page"].asInteger(), 1);

    request->refresh();
    EXPECT_EQ(request->state, WNRequest::kStateRefresh);
    ASSERT_TRUE(runUntilCalls(3));
    EXPECT_NE(server->requests().at(2).target.find("page=1"), std::string::npos);
    EXPECT_EQ(request->requestParam()["page"].asInteger(), 1);
}

TEST_F(WNRequestTest, FailedLoadKeepsRowsFailedRefreshShowsStoredRows) {
    storeTwoUsers();
    request->isPaging = true;
    request->setResponseModel({WNRequest::Row(std::string("shown"))});
    answer({{500, "application/json", "{}"}});
    request->load();
    ASSERT_TRUE(runUntilCalls(1));
    ASSERT_EQ(request->responseModel().size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(request->responseModel()[0]), "shown");

    request->refresh();
    ASSERT_TRUE(runUntilCalls(2));
    EXPECT_EQ(userIds(*request), (std::vector<std::string>{"u1", "u2"}));
}

TEST_F(WNRequestTest, RestartReportsOnlyTheNewestAnswer) {
    answer({{200, "application/json", R"({"code":200,"data":{"items":[{"user_id":"old"}]}})", 0.8},
            {200, "application/json", R"({"code":200,"data":{"items":[{"user_id":"new"}]}})"}});
    request->start();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return served >= 1; }));
    request->start();
    ASSERT_TRUE(runUntilCalls(1));
    // The older answer lands last and is dropped.
    testsupport::runMainUntil([] { return false; }, 1.2);
    EXPECT_EQ(recorder->successes, 1);
    EXPECT_EQ(recorder->failures, 0);
    EXPECT_EQ(userIds(*request), std::vector<std::string>{"new"});
}

TEST_F(WNRequestTest, StartingTwiceInOneTurnSendsBothAsks) {
    answer({{200, "application/json", R"({"code":200,"data":{"items":[{"user_id":"u"}]}})"}});
    request->start();
    request->start();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return served >= 2; }));
    ASSERT_TRUE(runUntilCalls(1));
    testsupport::runMainUntil([] { return false; }, 0.3);
    EXPECT_EQ(server->requests().size(), 2u);
    EXPECT_EQ(recorder->calls(), 1) << "the superseded ask is not heard, not even as cancelled";
}

TEST_F(WNRequestTest, StopReportsCancellationAndDestroyedRequestReportsNothing) {
    answer({{200, "application/json", R"({"code":200,"data":{}})", 0.8}});
    request->start();
    request->stop();
    ASSERT_TRUE(runUntilCalls(1));
    EXPECT_EQ(recorder->failures, 1);
    ASSERT_TRUE(request->error.has_value());
    EXPECT_EQ(request->error->code, -999);

    *recorder = Recorder{};
    request->start();
    request.reset();
    testsupport::runMainUntil([] { return false; }, 1.2);
    EXPECT_EQ(recorder->calls(), 0);
}

}  // namespace
