#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNThirdLoginAPI.h"
#include "NetworkService/API/WNUserInfoAPI.h"
#include "NetworkService/API/WNUserLoginAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Predicate.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/net/ServiceHosts.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/SupportTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using nlohmann::json;

UserManager& users() { return UserManager::sharedInstance(); }

std::string storedUserId() { return foundation::UserDefaults::standard().stringForKey(UserManager::kCurrentUserKey); }

// The bytes of the store and of its write-ahead log.
std::string storeBytes() {
    auto file = coredata::Stack::shared().storeFile();
    return testsupport::readFile(file) + testsupport::readFile(file.string() + "-wal");
}

// The current user, the import rules of user records and signing out.
class UserManagerTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        users().setUserInfo(nullptr);
        // Rows an earlier test of the same process signed in stay in the
        // shared store; each case here counts the rows it makes.
        livetest::context().deleteAllMatching(UserInfo::kEntityName, coredata::Predicate::constant(true));
        ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
    }
    void TearDown() override {
        users().setUserInfo(nullptr);
        LiveStoreTest::TearDown();
    }
};

// Which stored values a record replaces: a stored picture wins over "icon";
// a stored nickname wins only over records that name the user by "uid";
// an id that is not text blocks the whole record.
TEST_F(UserManagerTest, RecordsReplaceStoredValuesByTheImportRules) {
    struct Case {
        json stored;  // the row before
        json record;
        bool applied;
        std::string nickName, avatar;
    };
    const std::vector<Case> cases = {
        {{{"user_id", "u1"}, {"nickname", "Old"}}, {{"user_id", "u1"}, {"nickname", "New"}}, true, "New", ""},
        {{{"user_id", "u1"}, {"nickname", "Old"}}, {{"uid", "u1"}, {"nickname", "New"}}, true, "Old", ""},
        {{{"user_id", "u1"}}, {{"uid", "u1"}, {"nickname", "New"}}, true, "New", ""},
        {{{"user_id", "u1"}, {"icon", "a.png"}}, {{"user_id", "u1"}, {"icon", "b.png"}}, true, "", "a.png"},
        {{{"user_id", "u1"}}, {{"user_id", "u1"}, {"icon", "b.png"}}, true, "", "b.png"},
        {{{"user_id", "u1"}, {"nickname", "Old"}},
         {{"user_id", 42}, {"uid", "u1"}, {"nickname", "X"}},
         false,
         "Old",
         ""},
        {{{"user_id", "u1"}, {"nickname", "Old"}}, {{"user_id", ""}, {"nickname", "X"}}, false, "Old", ""},
        {{{"user_id", "u1"}, {"nickname", "Old"}}, json::array({1}), false, "Old", ""},
    };
    for (const Case& c : cases) {
        livetest::context().deleteAllMatching(UserInfo::kEntityName, coredata::Predicate::constant(true));
        ASSERT_TRUE(users().updateUserInfo(c.stored));
        EXPECT_EQ(users().updateUserInfo(c.record), c.applied) << c.record.dump();
        auto user = users().userInfo();
        EXPECT_EQ(user->userId(), "u1") << c.record.dump();
        EXPECT_EQ(user->text("nickName").value_or(""), c.nickName) << c.record.dump();
        EXPECT_EQ(user->text("avatar").value_or(""), c.avatar) << c.record.dump();
    }
    // A record without an id reaches the current row, never a new one.
    EXPECT_TRUE(users().importToCurrentUser({{"mobile", "138"}}));
    EXPECT_EQ(users().userInfo()->text("mobile"), "138");
    EXPECT_FALSE(users().updateUserInfo({{"nickname", "Nobody"}}));
    EXPECT_EQ(livetest::context().countFor(UserInfo::kEntityName), 1u);
    users().setUserInfo(nullptr);
    EXPECT_FALSE(users().importToCurrentUser({{"mobile", "139"}}));
}

TEST_F(UserManagerTest, TheStoredUserIsFoundAgainByItsIdOnly) {
    ASSERT_TRUE(users().updateUserInfo({{"user_id", "u1"}, {"nickname", "N"}}));
    EXPECT_EQ(storedUserId(), "u1");
    EXPECT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
    for (const char* stored : {"u1", "", "nobody"}) {
        foundation::UserDefaults::standard().setString(stored, UserManager::kCurrentUserKey);
        users().reloadForTesting();
        EXPECT_EQ(users().userInfo() != nullptr, std::string(stored) == "u1") << stored;
    }
    EXPECT_FALSE(users().isPushSwitchOpened());
}

// Signing out does not wait for a clean termination: the tokens are gone
// from the store file and its journal as soon as the erase is reported.
TEST_F(UserManagerTest, SigningOutErasesTheTokensFromTheStoreAtOnce) {
    const std::vector<std::string> tokens = {"oss-7f3a9c-secret", "tv-2b9c41-secret", "sso-5d21e8-secret"};
    ASSERT_TRUE(users().updateUserInfo({{"user_id", "u1"},
                                        {"nickname", "N"},
                                        {"ossToken", tokens[0]},
                                        {"tvToken", tokens[1]},
                                        {"thirdToken", tokens[2]}}));
    users().userInfo()->setValue("loginState", true);
    users().saveUserInfo();
    EXPECT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
    ASSERT_NE(storeBytes().find(tokens[0]), std::string::npos) << "the fixture must reach the file first";

    auto row = users().userInfo();
    std::optional<bool> erased;
    users().clearUserInfo([&](bool done) { erased = done; });
    EXPECT_EQ(users().userInfo(), nullptr);
    EXPECT_EQ(storedUserId(), "");
    ASSERT_TRUE(livetest::runUntil([&] { return erased.has_value(); }));
    EXPECT_TRUE(*erased);
    std::string bytes = storeBytes();
    for (const auto& token : tokens) EXPECT_EQ(bytes.find(token), std::string::npos) << token;
    EXPECT_EQ(livetest::sqlite("SELECT userId, nickName, loginState, ossToken IS NULL FROM UserInfo"), "u1|N|0|1\n");

    // At termination nothing of a signed-out user is kept.
    users().clearOtherUserInfo();
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM UserInfo"), "0\n");
}

// The account requests against a loopback user host that answers what the
// test scripts.
class AccountRequestTest : public UserManagerTest {
protected:
    void SetUp() override {
        UserManagerTest::SetUp();
        server = std::make_unique<nettest::LoopbackHttpServer>([this](const nettest::LoopbackHttpServer::Request&) {
            return nettest::LoopbackHttpServer::Reply{200, "application/json", reply};
        });
        net::ServiceHosts::shared().setBase("http://127.0.0.1:" + std::to_string(server->port()));
    }
    void TearDown() override {
        server.reset();
        net::ServiceHosts::shared().reload();
        UserManagerTest::TearDown();
    }
    template <class Api>
    std::shared_ptr<Api> send(const std::string& answer) {
        reply = answer;
        auto request = WNRequest::createRequestWithDelegate<Api>(recorder);
        int before = recorder->calls();
        request->startPost();
        EXPECT_TRUE(livetest::runUntil([&] { return recorder->calls() > before; }));
        return request;
    }

    std::string reply;
    std::unique_ptr<nettest::LoopbackHttpServer> server;
    std::shared_ptr<livetest::Recorder> recorder = std::make_shared<livetest::Recorder>();
};

TEST_F(AccountRequestTest, AValidLoginReplySignsTheUserIn) {
    send<WNUserLoginAPI>(R"({"code":200,"data":{"user":{"user_id":"u1","nickname":"N"},"mobile":"138"}})");
    EXPECT_EQ(recorder->successes, 1);
    EXPECT_TRUE(users().isSignedIn());
    EXPECT_EQ(storedUserId(), "u1");
    EXPECT_EQ(livetest::sqlite("SELECT userId, nickName, mobile, loginState, thirdLogin FROM UserInfo"),
              "u1|N|138|1|0\n");

    send<WNThirdLoginAPI>(R"({"code":200,"data":{"user_id":"u3","nickname":"W"}})");
    EXPECT_EQ(recorder->successes, 2);
    EXPECT_EQ(users().userInfo()->userId(), "u3");
    EXPECT_EQ(livetest::sqlite("SELECT nickName, loginState, thirdLogin FROM UserInfo WHERE userId = 'u3'"), "W|1|1\n");
}

// On a full disk a login still signs the user in for this run; each save of
// the user is logged as failed and reports that nothing was kept. With room
// again the next save keeps the user.
TEST_F(AccountRequestTest, ALoginOnAFullDiskHoldsForTheRunAndLogsItsSaves) {
    auto logger = std::make_shared<apptest::CapturingLogger>();
    logging::Log::addLogger(logger);
    // Saves the user with a change, so there is something to write.
    auto saveWith = [](const std::string& mobile) {
        users().userInfo()->setValue("mobile", mobile);
        std::optional<bool> saved;
        users().saveUserInfo([&](bool kept) { saved = kept; });
        EXPECT_TRUE(livetest::runUntil([&] { return saved.has_value(); }));
        return saved.value_or(false);
    };
    {
        apptest::FullStore full;
        send<WNUserLoginAPI>(R"({"code":200,"data":{"user":{"user_id":"u1","nickname":"N"}}})");
        EXPECT_EQ(recorder->successes, 1);
        EXPECT_TRUE(users().isSignedIn());
        EXPECT_TRUE(livetest::runUntil([&] { return logger->contains("保存用户信息 error.code:"); }));
        EXPECT_FALSE(saveWith("138"));
        EXPECT_TRUE(users().isSignedIn());
        EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM UserInfo"), "0\n");
    }
    logging::Log::removeLogger(logger);
    EXPECT_TRUE(saveWith("139"));
    EXPECT_EQ(livetest::sqlite("SELECT userId, loginState, mobile FROM UserInfo"), "u1|1|139\n");
}

// Error envelopes, a text code and unusable user records all take the
// failure road and sign nobody in.
TEST_F(AccountRequestTest, BadLoginRepliesSignNobodyIn) {
    struct Case {
        std::string reply, error;
    };
    const std::vector<Case> cases = {
        {R"({"code":"200","data":{"user":{"user_id":"u1"}}})", "unknown error"},
        {R"({"code":500,"msg":"用户名或密码错误"})", "用户名或密码错误"},
        {R"({"code":200,"data":{"user":["u1"]}})", WNLoginRequest::kInvalidUserMessage},
        {R"({"code":200,"data":{"user":{"user_id":42,"nickname":"N"}}})", WNLoginRequest::kInvalidUserMessage},
        {R"({"code":200,"data":"u1"})", WNLoginRequest::kInvalidUserMessage},
    };
    for (const Case& c : cases) {
        int failures = recorder->failures;
        auto request = send<WNUserLoginAPI>(c.reply);
        EXPECT_EQ(recorder->failures, failures + 1) << c.reply;
        ASSERT_EQ(request->errorModel().size(), 1u) << c.reply;
        EXPECT_EQ(request->errorModel()[0].domain, c.error);
        EXPECT_EQ(users().userInfo(), nullptr) << c.reply;
    }
    EXPECT_EQ(recorder->successes, 0);
    EXPECT_EQ(storedUserId(), "");
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM UserInfo"), "0\n");
}

// The account requests against the demo service's user host.
class AccountServiceTest : public supporttest::DemoServiceTest {
protected:
    void wait(int before) {
        ASSERT_TRUE(livetest::runUntil([&] { return recorder->calls() > before; }));
    }
    std::shared_ptr<livetest::Recorder> recorder = std::make_shared<livetest::Recorder>();
};

// The forms as Python's parse_qs reads them from the service's log; an
// unset field goes as "" and the password never reaches the log.
TEST_F(AccountServiceTest, LoginFormsCarryTheirFields) {
    auto login = WNRequest::createRequestWithDelegate<WNUserLoginAPI>(recorder);
    login->password = "demo-pass-u1";
    login->startPost();
    wait(0);
    EXPECT_EQ(recorder->failures, 1) << "no account has an empty name";
    login->loginname = "13800000001";
    login->startPost();
    wait(1);
    EXPECT_EQ(recorder->successes, 1);

    auto third = WNRequest::createRequestWithDelegate<WNThirdLoginAPI>(recorder);
    third->accessToken = "wx-access-u3-90fe12";
    third->provider = "weixin";
    third->openid = "wx-openid-u3";
    third->appkey = "wx-app-key";
    third->startPost();
    wait(2);
    EXPECT_EQ(recorder->successes, 2);
    EXPECT_EQ(users().userInfo()->userId(), "u3");

    json logins = loggedRequestsTo("/user/v1/users/login/phone");
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0][1], (json{{"caller", "1014"}}));
    EXPECT_EQ(logins[0][2], (json{{"loginname", ""}, {"password", "***"}}));
    EXPECT_EQ(logins[1][2], (json{{"loginname", "13800000001"}, {"password", "***"}}));
    json oauth = loggedRequestsTo("/user/v1/users/oauth/phone");
    ASSERT_EQ(oauth.size(), 1u);
    EXPECT_EQ(oauth[0][1], (json{{"caller", "1014"}}));
    EXPECT_EQ(oauth[0][2], (json{{"access_token", "wx-access-u3-90fe12"},
                                 {"provider", "weixin"},
                                 {"openid", "wx-openid-u3"},
                                 {"appkey", "wx-app-key"}}));
    EXPECT_EQ(testsupport::readFile(service.requestLog()).find("demo-pass-u1"), std::string::npos);
}

// The refresh copies "isIdentify" into the current row in memory only; the
// user's id goes as one escaped path segment.
TEST_F(AccountServiceTest, RefreshCopiesThePhoneStateWithoutSaving) {
    ASSERT_TRUE(users().updateUserInfo({{"user_id", "u1"}, {"isIdentify", "0"}}));
    EXPECT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
    auto refresh = WNRequest::createRequestWithDelegate<WNUserInfoAPI>(recorder);
    refresh->uId = "u1";
    refresh->start();
    wait(0);
    EXPECT_EQ(recorder->successes, 1);
    EXPECT_EQ(users().userInfo()->text("isIdentify"), "1");
    EXPECT_TRUE(users().userInfo()->hasChanges()) << "the refresh saves nothing itself";

    refresh->uId = "a/b?c";
    refresh->start();
    wait(1);
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_EQ(users().userInfo()->text("isIdentify"), "1") << "a failed refresh keeps the value";
    json asked = loggedRequests();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[asked.size() - 2][0], "/user/v1/users/u1");
    EXPECT_EQ(asked[asked.size() - 2][1], (json{{"caller", "1014"}}));
    EXPECT_EQ(asked.back()[0], "/user/v1/users/a/b?c");
}

}  // namespace
