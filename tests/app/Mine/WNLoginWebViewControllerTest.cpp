#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Base/WNNaviButton.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Mine/Controller/Login/WNLoginWebViewController.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/HtmlDocument.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/WKWebView.h"
#include "platform/ui/Window.h"
#include "tests/app/Live/SupportTestSupport.h"
#include "tests/app/TestAppState.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using nlohmann::json;

class WNLoginWebViewControllerTest : public supporttest::DemoServiceTest {
protected:
    void SetUp() override {
        DemoServiceTest::SetUp();
        net::Reachability::setSimulatedStatus(net::NetworkStatus::ReachableViaWiFi);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        page.reset();
        window.reset();
        root.reset();
        net::Reachability::setSimulatedStatus(net::NetworkStatus::ReachableViaWiFi);
        WNAppState::setShared(nullptr);
        DemoServiceTest::TearDown();
    }
    // Presents the page in a navigation controller of its own, as the
    // account callers do.
    void present(const std::string& title, const std::string& url) {
        page = std::make_shared<WNLoginWebViewController>();
        page->setMyTittle(title);
        page->setUrlString(url);
        page->setWebResultBlock([this](const std::any&) { ++results; });
        root->presentViewController(std::make_shared<ui::NavigationController>(page), false);
        window->layoutIfNeeded();
    }
    bool loaded() {
        return livetest::runUntil([&] {
            const auto& web = page->webView();
            return web && web->document() && !web->isLoading();
        });
    }
    // Lets answers come in and the virtual clock run the closing animation.
    bool closed() {
        for (int turn = 0; turn < 200; ++turn) {
            if (!page->presentingViewController() && !page->isBeingDismissed()) return true;
            livetest::runUntil([] { return false; }, 0.02);
            foundation::RunLoop::main().advance(0.1);
        }
        return false;
    }
    std::string shownTip() const {
        if (page->tipBase && page->tipBase->HUD() && page->tipBase->HUD()->isShowing())
            return page->tipBase->HUD()->labelText();
        return "";
    }
    // The headers of every logged request to the path.
    std::vector<json> headersOf(const std::string& path) const {
        std::vector<json> found;
        std::ifstream log(service.requestLog());
        for (std::string line; std::getline(log, line);) {
            json request = json::parse(line);
            if (request["path"] == path) found.push_back(request["headers"]);
        }
        return found;
    }
    static std::optional<std::string> header(const json& headers, const std::string& name) {
        for (const auto& [key, value] : headers.items())
            if (strcasecmp(key.c_str(), name.c_str()) == 0) return value.get<std::string>();
        return std::nullopt;
    }
    void signIn(const json& record) {
        ASSERT_TRUE(UserManager::sharedInstance().updateUserInfo(record));
        UserManager::sharedInstance().userInfo()->setValue("loginState", true);
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<WNLoginWebViewController> page;
    int results = 0;
};

// The bind-phone flow: the load carries the user's token, the page is shown
// under its own bar, and going back asks the user host once whether the
// phone is bound before the page closes.
TEST_F(WNLoginWebViewControllerTest, BindPhonePageSendsTheTokenAndBackRefreshesThePhoneState) {
    signIn({{"user_id", "u2"}, {"thirdToken", "sso-token-u2-c3b7f0"}, {"isIdentify", "0"}});
    present(WNLoginWebViewController::kBindPhoneTitle, WNLoginWebViewController::bindPhoneUrl());
    ASSERT_TRUE(loaded());
    auto asked = headersOf("/user/setUserStatus");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(header(asked[0], "SSOTK"), "sso-token-u2-c3b7f0");
    json fetched = loggedRequestsTo("/user/setUserStatus");
    EXPECT_EQ(fetched[0][1],
              (json{{"from", "sports_app"}, {"next_action", service.baseUrl() + "/user/mChangeBindMobile"}}));
    EXPECT_NE(page->webView()->document()->text().find("待绑定，您还没有绑定手机号"), std::string::npos);
    EXPECT_EQ(page->backButton.lock()->titleForState(ui::ControlState::Normal), "绑定手机号");
    ASSERT_TRUE(livetest::runUntil([&] { return page->titleLabel.lock()->text() == "绑定手机号"; }));
    EXPECT_EQ(page->webView()->frame().origin.y, WNLoginWebViewController::kWebViewTop);
    EXPECT_TRUE(page->navigationController()->isNavigationBarHidden());

    // The phone gets bound on the account host meanwhile.
    std::string out;
    ASSERT_EQ(testsupport::runCommand("curl -s -H 'SSOTK: sso-token-u2-c3b7f0' '" + service.baseUrl() +
                                          "/user/mChangeBindMobile?mobile=139'",
                                      &out),
              0);
    page->backBtnAction();
    ASSERT_TRUE(closed());
    EXPECT_EQ(results, 1);
    json refreshes = loggedRequestsTo("/user/v1/users/u2");
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0][1], (json{{"caller", "1014"}}));
    EXPECT_EQ(UserManager::sharedInstance().userInfo()->text("isIdentify"), "1");
}

// No token, no header: the page then asks the user to sign in again. Each
// opening fetches anew, whatever the shared cache kept of the last one.
TEST_F(WNLoginWebViewControllerTest, WithoutATokenNoHeaderAndEveryOpeningFetches) {
    signIn({{"user_id", "u9"}});
    for (int opening = 1; opening <= 2; ++opening) {
        present(WNLoginWebViewController::kBindPhoneTitle, WNLoginWebViewController::bindPhoneUrl());
        ASSERT_TRUE(loaded());
        EXPECT_NE(page->webView()->document()->text().find("登录已失效"), std::string::npos);
        root->dismissViewController(false);
    }
    auto asked = headersOf("/user/setUserStatus");
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& headers : asked) EXPECT_EQ(header(headers, "SSOTK"), std::nullopt);
}

// Any other page closes its presented navigation controller at once, with
// no request to the user host.
TEST_F(WNLoginWebViewControllerTest, BackOnTheForgottenPasswordPageClosesWithoutARequest) {
    signIn({{"user_id", "u1"}, {"thirdToken", "t"}});
    present(WNLoginWebViewController::kForgetPasswordTitle, WNLoginWebViewController::accountPageUrl("/user/mbackpwd"));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(header(headersOf("/user/mbackpwd").at(0), "SSOTK"), std::nullopt);
    page->backBtnAction();
    ASSERT_TRUE(closed());
    EXPECT_EQ(loggedCount("/user/v1/users/u1"), 0u);
    EXPECT_EQ(results, 0);
}

// Without network the load is held and made when the network returns
// while the page is on screen.
TEST_F(WNLoginWebViewControllerTest, AnOfflineLoadIsMadeWhenTheNetworkReturns) {
    net::Reachability::setSimulatedStatus(net::NetworkStatus::NotReachable);
    present(WNLoginWebViewController::kForgetPasswordTitle, WNLoginWebViewController::accountPageUrl("/user/mbackpwd"));
    ASSERT_TRUE(page->request().has_value());
    EXPECT_FALSE(page->webView()->isLoading());

    net::Reachability::setSimulatedStatus(net::NetworkStatus::ReachableViaWiFi);
    WNGlobleVariate::sharedInstance().setPreviousNetStatus(0);
    auto monitor = net::Reachability::reachabilityForInternetConnection();
    foundation::NotificationCenter::defaultCenter().post(kWNNetWorkChangedNotification, monitor.get());
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(page->request().has_value());
    EXPECT_EQ(loggedCount("/user/mbackpwd"), 1u);
    EXPECT_EQ(page->webView()->title(), "找回密码");
}

// Once the application watches the network its answer counts, whatever the
// platform's own says.
TEST_F(WNLoginWebViewControllerTest, TheApplicationsWatchedNetworkDecides) {
    auto appState = std::make_shared<apptest::TestAppState>();
    WNAppState::setShared(appState);
    appState->network = false;
    present(WNLoginWebViewController::kForgetPasswordTitle, WNLoginWebViewController::accountPageUrl("/user/mbackpwd"));
    EXPECT_TRUE(page->request().has_value());
    EXPECT_FALSE(page->webView()->isLoading());
    root->dismissViewController(false);

    appState->network = true;
    net::Reachability::setSimulatedStatus(net::NetworkStatus::NotReachable);
    present(WNLoginWebViewController::kForgetPasswordTitle, WNLoginWebViewController::accountPageUrl("/user/mbackpwd"));
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(page->request().has_value());
    EXPECT_EQ(page->webView()->title(), "找回密码");
}

// Pushed and linked addresses may name any scheme: only web pages open.
TEST_F(WNLoginWebViewControllerTest, OnlyWebAddressesOpen) {
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", "tel:138", "http:///x", ""}) {
        present("返回", address);
        EXPECT_EQ(shownTip(), WNLoginWebViewController::kRefusedAddressMessage) << address;
        EXPECT_FALSE(page->webView()->isLoading()) << address;
        EXPECT_FALSE(page->request().has_value()) << address;
        root->dismissViewController(false);
    }
    EXPECT_TRUE(WNLoginWebViewController::isOpenableAddress("HTTPS://127.0.0.1/x"));
}

// A page that cannot be had (no host answers): the failure tip, and the
// presented page closes and reports.
TEST_F(WNLoginWebViewControllerTest, AFailedLoadClosesThePresentedPage) {
    present(WNLoginWebViewController::kForgetPasswordTitle, "http://127.0.0.1:1/user/mbackpwd");
    ASSERT_TRUE(closed());
    EXPECT_EQ(results, 1);
}

// A link of a pushed page that asks for a new window loads in the same
// web view: the page stays the one page of its navigation controller.
TEST_F(WNLoginWebViewControllerTest, ANewWindowLinkLoadsInTheSameWebView) {
    nettest::LoopbackHttpServer pages{[](const nettest::LoopbackHttpServer::Request& request) {
        if (request.target == "/next")
            return nettest::LoopbackHttpServer::Reply{200, "text/html", "<title>下一页</title><p>到了</p>"};
        return nettest::LoopbackHttpServer::Reply{200, "text/html",
                                                  R"(<p><a href="/next" target="_blank">新窗口</a></p>)"};
    }};
    present("返回", pages.url("/first"));
    ASSERT_TRUE(loaded());
    auto web = page->webView();
    web->layoutIfNeeded();
    std::optional<ui::Point> link;
    for (const auto& box : web->page()->textBoxes())
        if (box.text == "新") link = ui::Point{box.box.midX(), box.box.midY()};
    ASSERT_TRUE(link);
    ASSERT_TRUE(web->followLinkAt(*link));
    ASSERT_TRUE(livetest::runUntil([&] { return web->URL() == pages.url("/next") && !web->isLoading(); }));
    EXPECT_EQ(page->webView(), web);
    EXPECT_EQ(page->navigationController()->viewControllers().size(), 1u);
    EXPECT_EQ(web->title(), "下一页");
}

}  // namespace
