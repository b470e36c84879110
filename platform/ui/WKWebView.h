#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpTask.h"
#include "platform/net/NetError.h"
#include "platform/ui/HtmlPage.h"
#include "platform/ui/View.h"
#include "platform/ui/WKNavigationDelegate.h"
#include "platform/ui/WKUIDelegate.h"

namespace foundation {
class Timer;
}
namespace net {
class HttpSession;
struct HttpResult;
}  // namespace net

namespace ui {

class HtmlDocument;
class GestureRecognizer;
class HtmlPageView;
class ScrollView;

// A web view without a script engine: it loads a page with the HTTP client,
// reads it with libxml2's HTML parser (title, text, links, named elements),
// lays it out and draws it with litehtml in its scroll view (pictures
// through the picture source) and tells its navigation delegate how each
// load went. Of scripts it runs only what pages of this application are
// sent: setting the content of a named element
//   document.getElementsByName('viewport')[0].content = '...';
// and reading document.title; anything else fails as not supported.
// A tap on a link follows it: the navigation delegate decides, and a link
// that asks for a new window goes to the UI delegate instead.
class WKWebView : public View {
public:
    // The script error domain and codes, as the platform's web view names them.
    static constexpr const char* kErrorDomain = "WKErrorDomain";
    static constexpr long kJavaScriptExceptionOccurred = 4;
    static constexpr long kJavaScriptResultTypeIsUnsupported = 5;
    // A load its navigation delegate declined, as the platform names it.
    static constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
    static constexpr long kFrameLoadInterruptedByPolicyChange = 102;

    using ScriptCompletion =
        std::function<void(const std::optional<std::string>& result, const std::optional<net::Error>& error)>;

    WKWebView();
    explicit WKWebView(const Rect& frame);
    ~WKWebView() override;

    // Where every web view gets the pictures of its pages (the application
    // hands it its image loader); without one pages show no pictures.
    static void setPictureSource(HtmlPage::PictureSource source);

    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }
    void setNavigationDelegate(std::weak_ptr<WKNavigationDelegate> delegate) { delegate_ = std::move(delegate); }
    void setUIDelegate(std::weak_ptr<WKUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }

    // Starts a load, replacing one under way (that one fails as cancelled).
    // The request's cache policy decides whether the shared URL cache may
    // answer; its time-out runs on the run loop's clock.
    WKNavigation loadRequest(net::HttpRequest request);
    void stopLoading();
    // Loads the last request again; nothing when there was none.
    void reload();
    bool isLoading() const { return loading_.has_value(); }

    // The page shown: its address, title and parsed document (null before
    // the first finished load).
    const std::string& URL() const { return url_; }
    std::string title() const;
    const HtmlDocument* document() const { return document_.get(); }
    // The drawn page (null before the first finished load).
    HtmlPage* page() const;

    // Follows the link under the point of the shown page (page coordinates),
    // as a tap there does; false when no link lies there.
    bool followLinkAt(const Point& point);

    // The completion comes from the main loop.
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion = {});

    void layoutSubviews() override;

private:
    struct Loading {
        WKNavigation navigation;
        net::HttpRequest request;
        net::HttpTaskPtr task;
        std::shared_ptr<foundation::Timer> timeout;
    };

    void initContent();
    net::HttpSession& session();
    void fetch();
    void didReceive(uint64_t navigation, const net::HttpResult& result);
    void accept(const net::HttpResponse& response);
    void decideLinkAction(WKNavigationAction action);
    void show(const std::string& url, const std::string& html, const std::string& charset);
    void finishLoading();
    void failProvisional(net::Error error);
    // Calls the delegate from the main loop, if both are still there then.
    void notify(std::function<void(WKNavigationDelegate&, WKWebView&)> call);
    std::optional<std::string> runScript(const std::string& script, net::Error& error);

    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<HtmlPageView> pageView_;
    std::shared_ptr<GestureRecognizer> linkTap_;
    std::weak_ptr<WKNavigationDelegate> delegate_;
    std::weak_ptr<WKUIDelegate> uiDelegate_;
    std::unique_ptr<net::HttpSession> session_;
    std::optional<Loading> loading_;
    std::unique_ptr<HtmlDocument> document_;
    std::string url_;
    std::optional<net::HttpRequest> lastRequest_;
    uint64_t lastNavigation_ = 0;
};

}  // namespace ui
