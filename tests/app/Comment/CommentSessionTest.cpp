#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Comment/WNReplyDataManager.h"
#include "Classes/Mine/WNMineInfoViewController.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sdk/CommentClient.h"
#include "tests/app/Comment/CommentTestSupport.h"

namespace {

using commenttest::CommentServiceTest;

class CommentSessionTest : public CommentServiceTest {
protected:
    void startAgain() {
        sdk::CommentClient::shared().resetForTesting();
        WNReplyDataManager::instance().resetForTesting();
        WNReplyDataManager::soravinStart();
    }
};

TEST_F(CommentSessionTest, StartUpSignsInOnlyAccountsThatMayWrite) {
    const std::vector<std::string> signedOut = {"registerApp", "setAllowSelfLogin", "setAllowRate", "logout"};
    const std::vector<std::string> signedIn = {"registerApp", "setAllowSelfLogin", "setAllowRate", "loginSSO"};
    struct Case {
        const char* name;
        bool user, loginState, external, token, identified;
        bool expectSignIn;
    };
    const std::vector<Case> cases = {
        {"no user", false, false, false, false, false, false},
        {"not logged in", true, false, false, true, true, false},
        {"external login", true, true, true, false, false, true},
        {"own, token, bound phone", true, true, false, true, true, true},
        {"own, token, no bound phone", true, true, false, true, false, false},
        {"own, no token, bound phone", true, true, false, false, true, false},
    };
    for (const auto& c : cases) {
        supporttest::signOut();
        if (c.user) {
            auto user = signInUser("u-" + std::string(c.external ? "x" : "o"), "球迷", c.identified);
            user->setValue("loginState", c.loginState);
            user->setValue("thirdLogin", c.external);
            if (!c.token) user->setValue("thirdToken", "");
        }
        startAgain();
        EXPECT_EQ(sdk::CommentClient::shared().calls(), c.expectSignIn ? signedIn : signedOut) << c.name;
        if (c.expectSignIn)
            EXPECT_TRUE(livetest::runUntil([] { return WNReplyDataManager::instance().isLoginSSO(); })) << c.name;
        else
            EXPECT_FALSE(WNReplyDataManager::instance().isLoginSSO()) << c.name;
    }
}

TEST_F(CommentSessionTest, NicknamesReachTheServiceWithEmojiReplaced) {
    bool answer = false, called = false, onMainLoop = false;
    WNReplyDataManager::instance().loginSSOWithUserID("u1", "a😀b", "http://127.0.0.1/a.png", "", [&](bool ok) {
        answer = ok;
        called = true;
        onMainLoop = foundation::RunLoop::main().isLoopThread();
    });
    ASSERT_TRUE(livetest::runUntil([&] { return called; }));
    EXPECT_TRUE(answer);
    EXPECT_TRUE(onMainLoop) << "the client answers on the main loop";
    auto logins = commentRequests("sso/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0][2]["nickname"], "a□b");
    EXPECT_EQ(logins[0][2]["user_id"], "u1");
    EXPECT_EQ(sdk::CommentClient::shared().signedInUser().nickname, "a□b");
    // The application's secret goes in the body only, and the log masks it.
    EXPECT_EQ(logins[0][2]["client_secret"], "***");

    // An empty nickname never reaches the service, and nobody is told.
    called = false;
    auto before = sdk::CommentClient::shared().calls().size();
    WNReplyDataManager::instance().loginSSOWithUserID("u1", "", "", "", [&](bool) { called = true; });
    livetest::runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(called);
    EXPECT_EQ(sdk::CommentClient::shared().calls().size(), before);
}

// The application's logout (the Mine tab's) signs the service out too.
TEST_F(CommentSessionTest, LogoutForgetsTheSessionHereAndAtTheService) {
    signInUser("u1", "N", true);
    signInToCommentService();
    std::make_shared<WNMineInfoViewController>()->notificationOfAlreadyLogout();
    EXPECT_FALSE(UserManager::sharedInstance().isSignedIn());
    EXPECT_FALSE(WNReplyDataManager::instance().isLoginSSO());
    EXPECT_FALSE(sdk::CommentClient::shared().isSignedIn());
    ASSERT_TRUE(livetest::runUntil([&] { return loggedCount("/comment/api/sso/logout") == 1; }));
}

}  // namespace
