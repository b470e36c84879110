#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNLoadingManager.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Live/WNLiveTextViewController.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/HtmlDocument.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/WKWebView.h"
#include "platform/ui/Window.h"
#include "tests/app/Live/MatchPageTestSupport.h"
#include "tests/app/Live/SupportTestSupport.h"

namespace {

using nlohmann::json;

std::shared_ptr<Match> matchWithLink(const std::string& link) {
    json episode = supporttest::supportEpisode(60205, Match::kLive);
    episode["cName"] = "NBA";
    episode["tLiveLink4H5"] = link;
    return livetest::importMatch(episode);
}

class WNLiveTextViewControllerTest : public supporttest::DemoServiceTest {
protected:
    void SetUp() override {
        DemoServiceTest::SetUp();
        window->setRootViewController(tab);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override {
        window.reset();
        tab.reset();
        DemoServiceTest::TearDown();
    }
    bool loadingShown() {
        auto manager = WNViewUtility::loadingManager(tab->view());
        return manager && manager->HUD() && manager->HUD()->isShowing();
    }
    std::string shownTip() const {
        for (auto& view : window->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHud>(view); hud && hud->isShowing())
                return hud->labelText();
        return "";
    }
    // "loading", "shown", "failed" or "hidden", from what is on screen.
    std::string state() {
        if (loadingShown()) return "loading";
        if (!tab->webView()->isHidden()) return "shown";
        return shownTip().empty() ? "hidden" : "failed";
    }
    bool stateBecomes(const std::string& expected) {
        return livetest::runUntil([&] { return state() == expected; });
    }
    json pageFetches(const std::string& matchId) const { return loggedRequestsTo("/live/text/" + matchId); }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<WNLiveTextViewController> tab = std::make_shared<WNLiveTextViewController>();
};

// The address: the match's link, plus "uid" for a signed-in user, always
// as one more parameter of one query, ahead of any fragment.
TEST_F(WNLiveTextViewControllerTest, AddressOfThePage) {
    struct Case {
        std::string link, user, expected;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:9/live/text/1", "", "http://127.0.0.1:9/live/text/1"},
        {"http://127.0.0.1:9/live/text/1", "u1", "http://127.0.0.1:9/live/text/1?uid=u1"},
        {"http://127.0.0.1:9/live/text/1?from=app", "u1", "http://127.0.0.1:9/live/text/1?from=app&uid=u1"},
        {"http://127.0.0.1:9/live/text/1?", "u1", "http://127.0.0.1:9/live/text/1?uid=u1"},
        {"http://127.0.0.1:9/t?a=1#top", "u&x=1", "http://127.0.0.1:9/t?a=1&uid=u%26x%3D1#top"},
        {"", "u1", "?uid=u1"},
    };
    for (const Case& c : cases) {
        if (c.user.empty())
            supporttest::signOut();
        else
            supporttest::signIn(c.user);
        tab->setUrl(matchWithLink(c.link));
        EXPECT_EQ(tab->webUrl(), c.expected) << c.link;
    }
    auto signedOut = supporttest::signIn("u2");
    signedOut->setValue("loginState", false);
    tab->setUrl(matchWithLink("http://127.0.0.1:9/x"));
    EXPECT_EQ(tab->webUrl(), "http://127.0.0.1:9/x");
}

// Each load goes to the service (the page allows caching, the tab asks for
// none), with one query that carries the uid once and without the spaces
// of the link; a finished page is shown with its viewport fitted.
TEST_F(WNLiveTextViewControllerTest, EveryLoadFetchesAndFitsThePage) {
    supporttest::signIn("u1");
    EXPECT_FALSE(tab->webView()->document());
    tab->setUrl(matchWithLink(service.baseUrl() + "/live/text/ 60205?from=app "));
    for (int load = 1; load <= 2; ++load) {
        tab->refreshWebData();
        EXPECT_EQ(state(), "loading");
        ASSERT_TRUE(stateBecomes("shown"));
        EXPECT_EQ(loggedCount("/live/text/60205"), static_cast<size_t>(load));
    }
    json fetches = pageFetches("60205");
    for (const auto& fetch : fetches) EXPECT_EQ(fetch[1], (json{{"from", "app"}, {"uid", "u1"}}));
    EXPECT_EQ(tab->webView()->title(), "图文直播 60205");
    EXPECT_NE(tab->webView()->document()->text().find("第 2 次更新"), std::string::npos);
    ASSERT_TRUE(livetest::runUntil([&] { return tab->webView()->document()->viewport() != "width=device-width"; }));
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "width=%f, initial-scale=1.0, minimum-scale=1.0, maximum-scale=1.0, user-scalable=no",
                  tab->webView()->frame().size.width);
    EXPECT_EQ(tab->webView()->document()->viewport(), expected);
    EXPECT_EQ(tab->webView()->frame(), tab->view()->bounds());

    tab->hiddenWebView();
    EXPECT_EQ(state(), "hidden");
}

// No answer (refused, or none within 30 s on the run loop's clock): the
// indicator goes, the network message shows and the page stays hidden.
TEST_F(WNLiveTextViewControllerTest, FailedLoadsShowTheNetworkMessage) {
    tab->setUrl(matchWithLink("http://127.0.0.1:1/live/text/60205"));
    tab->refreshWebData();
    ASSERT_TRUE(stateBecomes("failed"));
    EXPECT_EQ(shownTip(), WNAlertMethod::kNetworkNotReachableMessage);
    foundation::RunLoop::main().advance(2);
    EXPECT_EQ(state(), "hidden");

    tab->setUrl(matchWithLink(service.baseUrl() + "/live/text/60205?late=1"));
    tab->refreshWebData();
    ASSERT_TRUE(livetest::runUntil([&] { return loggedCount("/live/text/60205") == 1; }));
    foundation::RunLoop::main().advance(WNLiveTextViewController::kTimeoutInterval - 1);
    EXPECT_EQ(state(), "loading");
    foundation::RunLoop::main().advance(1.5);
    ASSERT_TRUE(stateBecomes("failed"));

    // A load replaced by the next one shows no message; the next one shows its page.
    tab->setUrl(matchWithLink(service.baseUrl() + "/live/text/60205?late=1"));
    tab->refreshWebData();
    tab->setUrl(matchWithLink(service.baseUrl() + "/live/text/60205"));
    foundation::RunLoop::main().advance(2);
    tab->refreshWebData();
    ASSERT_TRUE(stateBecomes("shown"));
}

// The web view's scroll view does not scroll itself; the tab's pan works
// alongside the page's own recognisers and goes when the tab goes.
TEST_F(WNLiveTextViewControllerTest, WebViewSetUp) {
    const auto& scroll = tab->webView()->scrollView();
    EXPECT_FALSE(scroll->isScrollEnabled());
    EXPECT_FALSE(scroll->alwaysBounceHorizontal());
    EXPECT_FALSE(scroll->scrollsToTop());
    auto pan = tab->panRecognizer();
    EXPECT_TRUE(pan->cancelsTouchesInView());
    EXPECT_TRUE(tab->gestureRecognizerShouldRecognizeSimultaneously(*pan, *pan));
    EXPECT_EQ(pan->view(), scroll.get());
    EXPECT_EQ(pan->delegate(), tab.get());
    window->setRootViewController(nullptr);
    std::weak_ptr<WNLiveTextViewController> weakTab = tab;
    tab.reset();
    EXPECT_TRUE(weakTab.expired());
    EXPECT_EQ(pan->delegate(), nullptr);
}

// On the match page: the tab loads the page after each match detail answer,
// and a horizontal swipe over the page turns to the next tab.
class LiveTextOnMatchPageTest : public livetest::MatchPageTest {
protected:
    void SetUp() override {
        MatchPageTest::SetUp();
        ASSERT_TRUE(demo.started());
    }
    appstest::DemoServiceProcess demo;
};

TEST_F(LiveTextOnMatchPageTest, LoadsAfterEachDetailAndSwipesToTheNextTab) {
    open();
    json nba = livetest::liveEpisode(9102, "l1");
    nba["cName"] = "NBA";
    nba["matchId"] = "9102";
    nba["tLiveLink4H5"] = demo.baseUrl() + "/live/text/9102";
    show(nba);
    const auto& tab = page->textViewController();
    ASSERT_TRUE(livetest::runUntil([&] { return tab->webView()->document() && !tab->webView()->isHidden(); }));
    EXPECT_EQ(tab->webView()->title(), "图文直播 9102");
    show(nba);
    ASSERT_TRUE(
        livetest::runUntil([&] { return tab->webView()->document()->text().find("第 2 次") != std::string::npos; }));

    auto magicView = page->magicController()->magicView();
    ASSERT_EQ(magicView->currentIndex(), 0);
    foundation::RunLoop::main().advance(1);  // the loading indicator fades out
    ui::TouchSimulator touches(window);
    ui::Rect web = tab->webView()->convertRectTo(tab->webView()->bounds(), nullptr);
    double y = web.origin.y + web.size.height / 2;
    touches.swipe({web.origin.x + web.size.width * 0.9, y}, {web.origin.x + web.size.width * 0.1, y});
    foundation::RunLoop::main().advance(1);
    EXPECT_TRUE(livetest::runUntil([&] { return magicView->currentIndex() == 1; }));
}

}  // namespace
