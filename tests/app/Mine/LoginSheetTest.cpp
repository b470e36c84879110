#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Comment/WNReplyDataManager.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNServiceKeys.h"
#include "Classes/Mine/Controller/Login/WNLoginViewController.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/net/Reachability.h"
#include "platform/sdk/CommentClient.h"
#include "platform/sdk/ShareClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/EventRecorder.h"
#include "tests/app/Live/SupportTestSupport.h"

namespace {

using nlohmann::json;
using sdk::ShareClient;

constexpr const char* kLoginPath = "/user/v1/users/login/phone";
constexpr const char* kExternalPath = "/user/v1/users/oauth/phone";

// The login sheet over a page, against the demo service's user host.
class LoginSheetTest : public supporttest::DemoServiceTest {
protected:
    void SetUp() override {
        DemoServiceTest::SetUp();
        net::Reachability::setSimulatedStatus(net::NetworkStatus::ReachableViaWiFi);
        ShareClient::shared().resetForTesting();
        events = apptest::EventRecorder::install();
        QMMediaPlayerInfrastructureContext::registerApplicationWithConfiguration(
            std::make_shared<QMMediaPlayerConfiguration>());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        huds = foundation::NotificationCenter::defaultCenter().addObserver(
            UserManager::kUserNotificationLogin, nullptr, [this](const foundation::Notification&) { ++logins; });
    }
    void TearDown() override {
        foundation::NotificationCenter::defaultCenter().removeObserver(huds);
        sheet.reset();
        window.reset();
        root.reset();
        ShareClient::shared().resetForTesting();
        QMMediaPlayerInfrastructureContext::resetForTesting();
        DemoServiceTest::TearDown();
    }

    void open() {
        sheet = WNLoginViewController::presentOver(
            *root, [this](const std::optional<std::string>& result) { results.push_back(result.value_or("none")); });
        window->layoutIfNeeded();
        settle(1.0);
        ASSERT_TRUE(sheet->isDisplayed());
    }
    // Lets answers come in while the virtual clock runs the animations.
    void settle(double seconds) {
        for (double done = 0; done < seconds; done += 0.1) {
            livetest::runUntil([] { return false; }, 0.01);
            foundation::RunLoop::main().advance(0.1);
        }
    }
    bool closed() {
        for (int turn = 0; turn < 200; ++turn) {
            if (!sheet->presentingViewController() && !results.empty()) return true;
            settle(0.1);
        }
        return false;
    }
    // The texts of the key window's tips now showing.
    std::vector<std::string> tips() const {
        std::vector<std::string> texts;
        for (const auto& view : window->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHud>(view)) texts.push_back(hud->labelText());
        return texts;
    }
    bool tipShown(const std::string& text) {
        return livetest::runUntil([&] {
            auto shown = tips();
            return std::find(shown.begin(), shown.end(), text) != shown.end();
        });
    }
    void type(const std::string& account, const std::string& password) {
        sheet->accountTextField()->setText(account);
        sheet->passwordTextField()->setText(password);
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<WNLoginViewController> sheet;
    std::shared_ptr<apptest::EventRecorder> events;
    std::vector<std::string> results;
    int logins = 0;
    size_t huds = 0;
};

// Empty inputs never reach the user host; typing hides the message,
// erasing does not.
TEST_F(LoginSheetTest, EmptyInputsShowTheirMessageAndSendNothing) {
    open();
    struct Case {
        std::string account, password, message;
    };
    for (const Case& c :
         std::vector<Case>{{"", "pw", "帐号不能为空"}, {"138", "", "密码不能为空"}, {"", "", "帐号不能为空"}}) {
        type(c.account, c.password);
        sheet->errorPromptLabel()->setText("");
        sheet->loginAction();
        EXPECT_EQ(sheet->errorPromptLabel()->text(), c.message) << c.account << "/" << c.password;
        EXPECT_FALSE(sheet->errorPromptLabel()->isHidden());
    }
    // Return in the password field with both empty runs the login's checks.
    type("", "");
    sheet->passwordTextField()->becomeFirstResponder();
    sheet->passwordTextField()->pressReturn();
    EXPECT_EQ(sheet->errorPromptLabel()->text(), "帐号不能为空");
    EXPECT_FALSE(sheet->passwordTextField()->isFirstResponder());

    sheet->accountTextField()->becomeFirstResponder();
    sheet->accountTextField()->insertText("1");
    sheet->accountTextField()->deleteBackward();
    EXPECT_TRUE(sheet->errorPromptLabel()->isHidden());
    sheet->loginAction();
    sheet->accountTextField()->becomeFirstResponder();
    sheet->accountTextField()->setText("13");
    sheet->accountTextField()->deleteBackward();
    EXPECT_FALSE(sheet->errorPromptLabel()->isHidden()) << "erasing leaves the message";

    settle(0.5);
    EXPECT_EQ(loggedCount(kLoginPath), 0u);
}

// A good password: the user is signed in, announced once, handed to the
// player kit, told "登录成功", and the opener hears "1" after the close.
TEST_F(LoginSheetTest, SuccessSignsInTellsThePlayerKitAndCloses) {
    open();
    type("13800000001", "demo-pass-u1");
    sheet->loginAction();
    ASSERT_TRUE(tipShown(WNLoginViewController::kSuccessMessage));
    ASSERT_TRUE(closed());
    EXPECT_EQ(results, std::vector<std::string>{"1"});
    EXPECT_EQ(logins, 1);
    ASSERT_TRUE(UserManager::sharedInstance().isSignedIn());
    EXPECT_EQ(UserManager::sharedInstance().userInfo()->userId(), "u1");
    auto settings = QMMediaPlayerInfrastructureContext::settings();
    EXPECT_EQ(settings->token, "oss-token-u1-7f3a9c");
    EXPECT_EQ(settings->uid, "u1");
    // u1 is identified: the comment service signed it in on the way.
    auto calls = sdk::CommentClient::shared().calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "loginSSO"), calls.end());
    EXPECT_EQ(events->matching("app.signin_success").size(), 1u);
    EXPECT_TRUE(events->matching("app.signin_failed").empty());
    json form = loggedRequestsTo(kLoginPath)[0][2];
    EXPECT_EQ(form["loginname"], "13800000001");
}

// A wrong password keeps the sheet open with the service's own message.
TEST_F(LoginSheetTest, WrongPasswordShowsTheServiceMessageAndStaysOpen) {
    open();
    type("13800000001", "wrong");
    sheet->loginAction();
    ASSERT_TRUE(tipShown(WNLoginViewController::kFailureMessage));
    ASSERT_TRUE(livetest::runUntil([&] { return sheet->errorPromptLabel()->text() == "用户名或密码错误"; }));
    settle(1.0);
    EXPECT_TRUE(sheet->presentingViewController());
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(logins, 0);
    EXPECT_FALSE(UserManager::sharedInstance().isSignedIn());
    EXPECT_EQ(events->matching("app.signin_failed").size(), 1u);
    EXPECT_TRUE(events->matching("app.signin_success").empty());
}

// Closing twice runs one hide and one dismissal; the opener hears once.
TEST_F(LoginSheetTest, ClosingTwiceDismissesOnceAndReportsSignedOut) {
    open();
    sheet->closeAction();
    sheet->closeAction();
    ASSERT_TRUE(closed());
    settle(1.0);
    EXPECT_EQ(results, std::vector<std::string>{"none"});
    // A notification that opens a page closes a new sheet too.
    results.clear();
    open();
    foundation::NotificationCenter::defaultCenter().post(kAPPDidReceiveNotification);
    ASSERT_TRUE(closed());
    EXPECT_EQ(results, std::vector<std::string>{"none"});
}

// WeChat through the platform's client: the sheet sends the platform's token
// and id with "weixin" and the application's WeChat secret; the current user
// takes the WeChat picture and name. The secret reaches no log line.
TEST_F(LoginSheetTest, ExternalLoginReachesTheUserHostWithProviderAndAppKey) {
    auto logger = std::make_shared<apptest::CapturingLogger>();
    logging::Log::addLogger(logger);
    ShareClient::ExternalUser wechat{"wx-openid-u3", "微信昵称", "http://127.0.0.1/wx.png", {}, "wx-access-u3-90fe12"};
    ShareClient::shared().setNextLoginAnswer({wechat, ShareClient::kStateSuccess, std::nullopt});
    open();
    sheet->weixinButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(closed());
    EXPECT_EQ(results, std::vector<std::string>{"1"});
    EXPECT_EQ(ShareClient::shared().loginRequests(), std::vector<int>{sdk::SharePlatform::Wechat});
    EXPECT_EQ(ShareClient::shared().associatedUsers().count("wx-openid-u3"), 1u);
    json sent = loggedRequestsTo(kExternalPath);
    ASSERT_EQ(sent.size(), 1u);
    std::string secret = WNServiceKeys::value(WNServiceKeys::kWechatAppSecret);
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(sent[0][2], (json{{"access_token", "wx-access-u3-90fe12"},
                                {"provider", "weixin"},
                                {"openid", "wx-openid-u3"},
                                {"appkey", secret}}));
    auto user = UserManager::sharedInstance().userInfo();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId(), "u3");
    EXPECT_EQ(user->text("avatar"), "http://127.0.0.1/wx.png");
    EXPECT_EQ(user->text("nickName"), "微信昵称");
    EXPECT_TRUE(user->boolValue("thirdLogin"));
    EXPECT_EQ(events->matching("iosapp.signin"), std::vector<std::string>{"iosapp.signin platform=weixin"});
    EXPECT_TRUE(events->matching("app.signin_failed").empty()) << "a platform that let the user in is no failure";
    for (const auto& line : logger->lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    logging::Log::removeLogger(logger);
}

// Each platform takes its picture from its own place and sends its own key.
TEST_F(LoginSheetTest, EachPlatformSendsItsProviderKeyAndPicture) {
    struct Case {
        int tag;
        const char* provider;
        const char* keyName;
        const char* pictureKey;
    };
    for (const Case& c : std::vector<Case>{
             {WNLoginViewController::kSinaWeiboButtonTag, "sina", WNServiceKeys::kWeiboAppKey, "avatar_hd"},
             {WNLoginViewController::kQQButtonTag, "qq", WNServiceKeys::kQQAppId, "figureurl_qq_2"}}) {
        ShareClient::ExternalUser user{"id-" + std::string(c.provider),
                                       "nick",
                                       "http://127.0.0.1/icon.png",
                                       {{c.pictureKey, "http://127.0.0.1/raw.png"}},
                                       "token"};
        ShareClient::shared().setNextLoginAnswer({user, ShareClient::kStateSuccess, std::nullopt});
        results.clear();
        open();
        size_t before = loggedCount(kExternalPath);
        sheet->thirdLoginAction(c.tag);
        ASSERT_TRUE(livetest::runUntil([&] { return loggedCount(kExternalPath) == before + 1; }));
        EXPECT_EQ(sheet->thirdAccount().avatar, "http://127.0.0.1/raw.png") << c.provider;
        json form = loggedRequestsTo(kExternalPath).back()[2];
        EXPECT_EQ(form["provider"], c.provider);
        EXPECT_EQ(form["appkey"], WNServiceKeys::value(c.keyName));
        // The fixture knows no such account: the sheet stays for another try.
        ASSERT_TRUE(livetest::runUntil([&] { return sheet->errorPromptLabel()->text() == "授权无效"; }));
        sheet->closeAction();
        ASSERT_TRUE(closed());
    }
}

// A platform that fails: its tip and one failed sign-in; no request.
TEST_F(LoginSheetTest, PlatformFailureShowsItsTipAndCountsOneFailure) {
    ShareClient::shared().setNextLoginAnswer({std::nullopt, ShareClient::kStateFail, ShareClient::ShareError{7, {}}});
    open();
    sheet->thirdLoginAction(WNLoginViewController::kQQButtonTag);
    ASSERT_TRUE(tipShown(WNLoginViewController::kThirdFailureMessage));
    EXPECT_EQ(events->matching("app.signin_failed").size(), 1u);
    settle(0.5);
    EXPECT_EQ(loggedCount(kExternalPath), 0u);
}

// Which platform buttons show, and where, follows the installed apps.
TEST_F(LoginSheetTest, ThePlatformRowFollowsTheInstalledApps) {
    struct Case {
        bool weixin, qq;
        std::vector<bool> shown;
    };
    for (const Case& c : std::vector<Case>{{true, true, {true, true, true}},
                                           {false, true, {false, true, true}},
                                           {false, false, {false, true, false}}}) {
        ShareClient::shared().setClientsInstalled(c.weixin, c.qq);
        auto fresh = std::make_shared<WNLoginViewController>();
        fresh->loadViewIfNeeded();
        std::shared_ptr<ui::Button> buttons[] = {fresh->weixinButton(), fresh->sinaWeiboButton(), fresh->qqButton()};
        double mainWidth = fresh->mainView()->bounds().size.width;
        double w = buttons[1]->frame().size.width;
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(!buttons[i]->isHidden(), c.shown[i]) << i;
        if (!c.weixin && !c.qq) {
            EXPECT_DOUBLE_EQ(buttons[1]->frame().origin.x, (mainWidth - w) / 2);
        }
        if (!c.weixin && c.qq) {
            double margin = ui::Screen::main().bounds().size.width * 55 / 1024;
            double threeGap = std::trunc((mainWidth - 2 * margin - 3 * w) / 2);
            EXPECT_DOUBLE_EQ(buttons[2]->frame().origin.x - buttons[1]->frame().origin.x, w + threeGap + 10);
        }
    }
}

}  // namespace
