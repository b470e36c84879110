#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/URLCache.h"
#include "platform/ui/HtmlDocument.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/WKWebView.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using nettest::LoopbackHttpServer;

constexpr const char* kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title> 图文直播
 第一场 </title><style>p { color: red }</style><script>var x = "<p>hidden</p>";</script></head>
<body><h1>标题</h1><p>第一   段
文字</p><div>第二段 <a href="/next?a=1">下一页</a> 和 <a href="http://127.0.0.1:9/x">外链</a></div>
<input name="q" value="1"><meta name="viewport" content="second"></body></html>)";

// "start", "finish", "fail <code>", "provisional <code>", with the navigation's number.
struct NavigationLog : ui::WKNavigationDelegate {
    std::vector<std::string> events;
    void didStartProvisionalNavigation(ui::WKWebView&, const ui::WKNavigation& navigation) override {
        events.push_back("start " + std::to_string(navigation.identifier));
    }
    void didFinishNavigation(ui::WKWebView&, const ui::WKNavigation& navigation) override {
        events.push_back("finish " + std::to_string(navigation.identifier));
    }
    void didFailProvisionalNavigation(ui::WKWebView&, const ui::WKNavigation& navigation,
                                      const net::Error& error) override {
        events.push_back("provisional " + std::to_string(navigation.identifier) + " " + std::to_string(error.code));
    }
    void didFailNavigation(ui::WKWebView&, const ui::WKNavigation& navigation, const net::Error& error) override {
        events.push_back("fail " + std::to_string(navigation.identifier) + " " + std::to_string(error.code));
    }
};

TEST(HtmlDocumentTest, TitleTextLinksAndNamedElements) {
    auto document = ui::HtmlDocument::parse(kPage, "http://127.0.0.1:8/live/text/1", "");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->title(), "图文直播 第一场");
    EXPECT_EQ(document->text(), "标题\n第一 段 文字\n第二段 下一页 和 外链");
    ASSERT_EQ(document->links().size(), 2u);
    EXPECT_EQ(document->links()[0].href, "http://127.0.0.1:8/next?a=1");
    EXPECT_EQ(document->links()[0].text, "下一页");
    EXPECT_EQ(document->links()[1].href, "http://127.0.0.1:9/x");
    EXPECT_EQ(document->viewport(), "width=device-width");
    ASSERT_EQ(document->namedElements().size(), 3u);
    EXPECT_EQ(document->namedElements()[1].tag, "input");
    EXPECT_EQ(document->elementNamed("viewport", 1)->content, "second");
    EXPECT_EQ(document->elementNamed("viewport", 2), nullptr);
}

// Whatever arrives gives a document or a clear reason, never a crash.
TEST(HtmlDocumentTest, BrokenAndOddInput) {
    struct Case {
        std::string html, charset, title, text;
    };
    const std::vector<Case> cases = {
        {"<p>open <b>bold <i>both", "", "", "open bold both"},
        {"plain text only", "", "", "plain text only"},
        {std::string("<title>a\0b</title><p>x", 22), "", "a b", "x"},
        {"\xff\xfe<p>\xc3\x28</p>", "", "", ""},
        {"<title>\xb1\xea\xcc\xe2</title>", "GBK", "标题", ""},
        {"<title>abc</title>", "no-such-charset", "abc", ""},
        {"<html><body><p>" + std::string(200000, 'x') + "</p>", "", "", std::string(200000, 'x')},
    };
    for (const Case& c : cases) {
        auto document = ui::HtmlDocument::parse(c.html, "http://127.0.0.1/", c.charset);
        ASSERT_TRUE(document) << c.html.substr(0, 30);
        EXPECT_EQ(document->title(), c.title) << c.html.substr(0, 30);
        if (!c.text.empty()) {
            EXPECT_EQ(document->text(), c.text) << c.html.substr(0, 30);
        }
    }
    std::string reason;
    EXPECT_FALSE(ui::HtmlDocument::parse("", "http://127.0.0.1/", "", &reason));
    EXPECT_EQ(reason, "the page is empty");
}

class WKWebViewTest : public ui::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        net::URLCache::setSharedURLCache(nullptr);
        webView->setFrame({0, 0, 600, 400});
        webView->setNavigationDelegate(log);
    }
    void TearDown() override {
        net::URLCache::setSharedURLCache(nullptr);
        VirtualClockTest::TearDown();
    }
    net::HttpRequest requestFor(const std::string& path, net::CachePolicy policy) {
        net::HttpRequest request;
        request.url = server.url(path);
        request.cachePolicy = policy;
        request.timeoutInterval = 30;
        return request;
    }
    bool eventsBecome(std::vector<std::string> expected) {
        return testsupport::runMainUntil([&] { return log->events == expected; });
    }

    std::atomic<int> served{0};
    LoopbackHttpServer server{[this](const LoopbackHttpServer::Request& request) {
        ++served;
        if (request.target.find("late") != std::string::npos)
            return LoopbackHttpServer::Reply{200, "text/html", "<p>late</p>", 10};
        if (request.target == "/empty") return LoopbackHttpServer::Reply{200, "text/html", ""};
        if (request.target == "/blank")
            return LoopbackHttpServer::Reply{200, "text/html",
                                             R"(<p><a href="/next?b=2" target="_blank">新窗口</a></p>)"};
        if (request.target == "/missing")
            return LoopbackHttpServer::Reply{404, "text/html", "<title>没有</title><p>没有这一页</p>"};
        LoopbackHttpServer::Reply page{200, "text/html; charset=utf-8", kPage};
        page.headers.set("Cache-Control", "max-age=600");
        return page;
    }};
    std::shared_ptr<NavigationLog> log = std::make_shared<NavigationLog>();
    std::shared_ptr<ui::WKWebView> webView = ui::make<ui::WKWebView>();
};

// A load starts, finishes and shows the page; an error page is a page.
TEST_F(WKWebViewTest, LoadsAndShowsThePage) {
    auto navigation = webView->loadRequest(requestFor("/live/text/1", net::CachePolicy::ReloadIgnoringLocalCacheData));
    EXPECT_TRUE(log->events.empty());  // never from inside loadRequest
    EXPECT_TRUE(webView->isLoading());
    ASSERT_TRUE(eventsBecome({"start 1", "finish 1"}));
    EXPECT_EQ(navigation.identifier, 1u);
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(webView->title(), "图文直播 第一场");
    EXPECT_EQ(webView->URL(), server.url("/live/text/1"));
    ASSERT_TRUE(webView->document());
    EXPECT_EQ(webView->document()->links()[0].href, server.url("/next?a=1"));
    webView->layoutIfNeeded();
    EXPECT_EQ(webView->scrollView()->frame(), webView->bounds());
    EXPECT_GT(webView->scrollView()->contentSize().height, 0);

    webView->loadRequest(requestFor("/missing", net::CachePolicy::ReloadIgnoringLocalCacheData));
    ASSERT_TRUE(eventsBecome({"start 1", "finish 1", "start 2", "finish 2"}));
    EXPECT_EQ(webView->title(), "没有");
}

// The protocol policy lets the shared cache answer a page seen before; the
// reload policies go to the server each time, and the one that ignores
// remote caches says so to the server.
TEST_F(WKWebViewTest, CachePolicies) {
    struct Case {
        net::CachePolicy policy;
        int fetches;
    };
    const std::vector<Case> cases = {
        {net::CachePolicy::UseProtocolCachePolicy, 1},
        {net::CachePolicy::ReloadIgnoringLocalCacheData, 2},
        {net::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData, 2},
    };
    for (const Case& c : cases) {
        net::URLCache::setSharedURLCache(nullptr);
        served = 0;
        log->events.clear();
        for (int load = 0; load < 2; ++load) {
            webView->loadRequest(requestFor("/live/text/1", c.policy));
            ASSERT_TRUE(testsupport::runMainUntil(
                [&] { return !webView->isLoading() && log->events.size() == 2u * (load + 1); }));
        }
        EXPECT_EQ(served.load(), c.fetches) << static_cast<int>(c.policy);
        EXPECT_EQ(webView->title(), "图文直播 第一场");
    }
    auto last = server.requests().back();
    EXPECT_EQ(last.headers.value("Cache-Control"), "no-cache");
    EXPECT_EQ(last.headers.value("Pragma"), "no-cache");

    // Once removed from the cache, the page comes from the server again.
    auto request = requestFor("/live/text/1", net::CachePolicy::UseProtocolCachePolicy);
    net::URLCache::sharedURLCache()->removeCachedResponseForRequest(request);
    served = 0;
    webView->loadRequest(request);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return !webView->isLoading() && served == 1; }));
}

// Failures: refused before any answer, no answer within the time-out (on
// the virtual clock), replaced by a newer load, and an answer with nothing
// in it.
TEST_F(WKWebViewTest, Failures) {
    net::HttpRequest refused;
    refused.url = "http://127.0.0.1:1/page";
    webView->loadRequest(refused);
    ASSERT_TRUE(eventsBecome({"start 1", "provisional 1 " + std::to_string(net::URLError::CannotConnectToHost)}));

    // Only web addresses load: a page link can never read a local file.
    log->events.clear();
    net::HttpRequest local;
    local.url = "file:///etc/hostname";
    webView->loadRequest(local);
    ASSERT_TRUE(eventsBecome({"start 2", "provisional 2 " + std::to_string(net::URLError::BadURL)}));
    EXPECT_FALSE(webView->document());

    log->events.clear();
    webView->loadRequest(requestFor("/late", net::CachePolicy::ReloadIgnoringLocalCacheData));
    ASSERT_TRUE(eventsBecome({"start 3"}));
    loop.advance(29.9);
    EXPECT_TRUE(webView->isLoading());
    loop.advance(0.2);
    ASSERT_TRUE(eventsBecome({"start 3", "provisional 3 " + std::to_string(net::URLError::TimedOut)}));

    log->events.clear();
    webView->loadRequest(requestFor("/late", net::CachePolicy::ReloadIgnoringLocalCacheData));
    webView->loadRequest(requestFor("/live/text/1", net::CachePolicy::ReloadIgnoringLocalCacheData));
    ASSERT_TRUE(eventsBecome({"start 4", "provisional 4 -999", "start 5", "finish 5"}));

    log->events.clear();
    webView->loadRequest(requestFor("/empty", net::CachePolicy::ReloadIgnoringLocalCacheData));
    ASSERT_TRUE(eventsBecome({"start 6", "fail 6 " + std::to_string(net::URLError::CannotDecodeContentData)}));
    EXPECT_EQ(webView->title(), "图文直播 第一场");  // the last page stays

    // A web view that goes while loading leaves nothing behind.
    log->events.clear();
    webView->loadRequest(requestFor("/late", net::CachePolicy::ReloadIgnoringLocalCacheData));
    webView.reset();
    loop.advance(31);
    EXPECT_FALSE(testsupport::runMainUntil([&] { return !log->events.empty(); }, 0.3));
}

// Decides every followed link and every answer as told, and keeps what it
// was asked; asks for new windows are kept too.
struct DecidingLog : NavigationLog, ui::WKUIDelegate {
    ui::WKNavigationActionPolicy actionPolicy = ui::WKNavigationActionPolicy::Allow;
    ui::WKNavigationResponsePolicy responsePolicy = ui::WKNavigationResponsePolicy::Allow;
    std::vector<ui::WKNavigationAction> actions, windowAsks;
    std::vector<std::string> mimeTypes;
    void decidePolicyForNavigationAction(ui::WKWebView&, const ui::WKNavigationAction& action,
                                         std::function<void(ui::WKNavigationActionPolicy)> decide) override {
        actions.push_back(action);
        decide(actionPolicy);
    }
    void decidePolicyForNavigationResponse(ui::WKWebView&, const ui::WKNavigationResponse& response,
                                           std::function<void(ui::WKNavigationResponsePolicy)> decide) override {
        mimeTypes.push_back(response.response.mimeType());
        decide(responsePolicy);
    }
    std::shared_ptr<ui::WKWebView> createWebViewWithConfiguration(ui::WKWebView&,
                                                                  const ui::WKNavigationAction& action) override {
        windowAsks.push_back(action);
        return nullptr;
    }
};

// A tap on a link asks the delegate and loads where it allows; a link for
// a new window goes to the UI delegate; a declined answer is not shown.
TEST_F(WKWebViewTest, FollowsTappedLinksAsTheDelegatesDecide) {
    auto decider = std::make_shared<DecidingLog>();
    webView->setNavigationDelegate(decider);
    webView->setUIDelegate(decider);
    auto root = ui::make<ui::View>(ui::Rect{0, 0, 600, 400});
    root->addSubview(webView);
    ui::TouchSimulator finger{root};
    auto centreOf = [&](const std::string& word) {
        webView->layoutIfNeeded();
        for (const auto& box : webView->page()->textBoxes())
            if (box.text == word) return ui::Point{box.box.midX(), box.box.midY()};
        ADD_FAILURE() << "no word " << word;
        return ui::Point{};
    };
    auto events = [&](std::vector<std::string> expected) {
        return testsupport::runMainUntil([&] { return decider->events == expected; });
    };

    webView->loadRequest(requestFor("/live/text/1", net::CachePolicy::ReloadIgnoringLocalCacheData));
    ASSERT_TRUE(events({"start 1", "finish 1"}));
    EXPECT_FALSE(webView->followLinkAt(centreOf("标")));
    ASSERT_TRUE(finger.tap(centreOf("下")));
    ASSERT_TRUE(events({"start 1", "finish 1", "start 2", "finish 2"}));
    ASSERT_EQ(decider->actions.size(), 1u);
    EXPECT_EQ(decider->actions[0].navigationType, ui::WKNavigationType::LinkActivated);
    EXPECT_TRUE(decider->actions[0].targetsMainFrame);
    EXPECT_EQ(webView->URL(), server.url("/next?a=1"));
    EXPECT_EQ(decider->mimeTypes, (std::vector<std::string>{"text/html", "text/html"}));

    webView->loadRequest(requestFor("/blank", net::CachePolicy::ReloadIgnoringLocalCacheData));
    ASSERT_TRUE(events({"start 1", "finish 1", "start 2", "finish 2", "start 3", "finish 3"}));
    ASSERT_TRUE(finger.tap(centreOf("新")));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return decider->windowAsks.size() == 1; }));
    EXPECT_FALSE(decider->windowAsks[0].targetsMainFrame);
    EXPECT_EQ(decider->windowAsks[0].request.url, server.url("/next?b=2"));
    EXPECT_EQ(decider->actions.size(), 1u);  // not a navigation of this view

    decider->events.clear();
    decider->actionPolicy = ui::WKNavigationActionPolicy::Cancel;
    webView->loadRequest(requestFor("/live/text/1", net::CachePolicy::ReloadIgnoringLocalCacheData));
    ASSERT_TRUE(events({"start 4", "finish 4"}));
    EXPECT_TRUE(webView->followLinkAt(centreOf("下")));
    EXPECT_FALSE(testsupport::runMainUntil([&] { return decider->events.size() > 2; }, 0.3));
    EXPECT_EQ(webView->URL(), server.url("/live/text/1"));

    decider->responsePolicy = ui::WKNavigationResponsePolicy::Cancel;
    webView->loadRequest(requestFor("/missing", net::CachePolicy::ReloadIgnoringLocalCacheData));
    ASSERT_TRUE(events({"start 4", "finish 4", "start 5",
                        "provisional 5 " + std::to_string(ui::WKWebView::kFrameLoadInterruptedByPolicyChange)}));
    EXPECT_EQ(webView->title(), "图文直播 第一场");
}

// The scripts the application sends, and a clear refusal of any other.
TEST_F(WKWebViewTest, Scripts) {
    struct Outcome {
        std::optional<std::string> result;
        std::optional<net::Error> error;
        bool done = false;
    };
    auto run = [&](const std::string& script) {
        auto outcome = std::make_shared<Outcome>();
        webView->evaluateJavaScript(script, [outcome](const auto& result, const auto& error) {
            outcome->result = result;
            outcome->error = error;
            outcome->done = true;
        });
        EXPECT_FALSE(outcome->done);
        EXPECT_TRUE(testsupport::runMainUntil([&] { return outcome->done; }));
        return *outcome;
    };
    EXPECT_EQ(run("document.getElementsByName('viewport')[0].content = 'x';").error->code,
              ui::WKWebView::kJavaScriptExceptionOccurred);  // no page yet

    webView->loadRequest(requestFor("/live/text/1", net::CachePolicy::ReloadIgnoringLocalCacheData));
    ASSERT_TRUE(eventsBecome({"start 1", "finish 1"}));
    std::string viewport =
        "width=600.000000, initial-scale=1.0, minimum-scale=1.0, maximum-scale=1.0, user-scalable=no";
    auto set = run("document.getElementsByName(\"viewport\")[0].content = \"" + viewport + "\"");
    EXPECT_EQ(set.result, viewport);
    EXPECT_EQ(webView->document()->viewport(), viewport);
    EXPECT_EQ(run("  document.getElementsByName('viewport')[1].content = 'it\\'s';  ").result, "it's");
    EXPECT_EQ(webView->document()->namedElements()[2].content, "it's");
    EXPECT_EQ(run("document.title").result, "图文直播 第一场");

    for (const char* script :
         {"alert(1)", "document.getElementsByName('viewport')[0].content = x", "document.body.innerHTML = ''", ""}) {
        auto refused = run(script);
        EXPECT_FALSE(refused.result) << script;
        ASSERT_TRUE(refused.error) << script;
        EXPECT_EQ(refused.error->domain, ui::WKWebView::kErrorDomain);
        EXPECT_NE(refused.error->description().find("not supported"), std::string::npos) << script;
    }
    auto missing = run("document.getElementsByName('nothing')[0].content = 'x'");
    EXPECT_EQ(missing.error->description(), "TypeError: undefined is not an object");
    EXPECT_EQ(webView->document()->viewport(), viewport);
    webView->evaluateJavaScript("document.title");  // no completion wanted
}

}  // namespace
