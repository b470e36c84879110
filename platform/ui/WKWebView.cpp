#include "platform/ui/WKWebView.h"

#include <regex>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/AnswerLimits.h"
#include "platform/net/HttpResult.h"
#include "platform/net/HttpSession.h"
#include "platform/net/URLCache.h"
#include "platform/ui/HtmlDocument.h"
#include "platform/ui/HtmlPageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace ui {

namespace {

// "text/html; charset=GBK" → "GBK"; "" when the answer names none.
std::string charsetOf(const std::string& contentType) {
    static const std::regex charset(R"(charset\s*=\s*"?([A-Za-z0-9._:-]+))", std::regex::icase);
    std::smatch match;
    return std::regex_search(contentType, match, charset) ? match[1].str() : std::string();
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The text of a quoted script literal, its backslash escapes undone.
std::string unescaped(const std::string& literal) {
    std::string text;
    for (size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\' && i + 1 < literal.size()) ++i;
        text += literal[i];
    }
    return text;
}

net::Error scriptError(long code, const std::string& message) {
    return net::Error::make(WKWebView::kErrorDomain, code, message);
}

// Names of the frame a link loads in that mean this one.
bool targetsThisFrame(const std::string& target) {
    return target.empty() || target == "_self" || target == "_top" || target == "_parent";
}

bool isShowable(const std::string& mimeType) {
    return mimeType.empty() || mimeType == "text/html" || mimeType == "text/plain" ||
           mimeType == "application/xhtml+xml";
}

HtmlPage::PictureSource& pictureSource() {
    static HtmlPage::PictureSource source;
    return source;
}

}  // namespace

WKWebView::WKWebView() { initContent(); }

WKWebView::WKWebView(const Rect& frame) : View(frame) { initContent(); }

WKWebView::~WKWebView() {
    pageView_->removeGestureRecognizer(linkTap_.get());
    if (loading_ && loading_->task) loading_->task->cancel();
    if (loading_ && loading_->timeout) loading_->timeout->invalidate();
}

void WKWebView::setPictureSource(HtmlPage::PictureSource source) { pictureSource() = std::move(source); }

void WKWebView::initContent() {
    scrollView_ = make<ScrollView>();
    pageView_ = make<HtmlPageView>();
    scrollView_->addSubview(pageView_);
    addSubview(scrollView_);
    // Made in the constructor, before any shared owner exists; the
    // destructor takes the recognizer off, so it never outlives this view.
    linkTap_ = make<TapGestureRecognizer>([this](GestureRecognizer& recognizer) {
        if (recognizer.state() == GestureState::Ended) followLinkAt(recognizer.locationInView(pageView_.get()));
    });
    pageView_->addGestureRecognizer(linkTap_);
}

HtmlPage* WKWebView::page() const { return pageView_->page(); }

net::HttpSession& WKWebView::session() {
    if (!session_) {
        session_ = std::make_unique<net::HttpSession>();
        auto serializer = net::HttpResponseSerializer::data();
        // An error page is still a page: only a missing answer fails a load.
        serializer.setAcceptableStatusCodes(100, 599);
        session_->setResponseSerializer(serializer);
    }
    return *session_;
}

WKNavigation WKWebView::loadRequest(net::HttpRequest request) {
    if (loading_)
        failProvisional(
            net::Error::make(net::kURLErrorDomain, net::URLError::Cancelled, "cancelled", loading_->request.url));
    WKNavigation navigation{++lastNavigation_};
    request.maxBodyBytes = net::AnswerLimits::kPage;
    lastRequest_ = request;
    loading_ = Loading{navigation, std::move(request), nullptr, nullptr};
    notify([navigation](WKNavigationDelegate& delegate, WKWebView& view) {
        delegate.didStartProvisionalNavigation(view, navigation);
    });
    const net::HttpRequest& sent = loading_->request;
    if (sent.cachePolicy == net::CachePolicy::UseProtocolCachePolicy) {
        if (auto cached = net::URLCache::sharedURLCache()->cachedResponseForRequest(sent)) {
            show(cached->url.empty() ? sent.url : cached->url, cached->data, cached->textEncodingName);
            return navigation;
        }
    }
    fetch();
    return navigation;
}

void WKWebView::fetch() {
    uint64_t navigation = loading_->navigation.identifier;
    std::weak_ptr<View> weak = weak_from_this();
    auto owner = [weak]() { return std::static_pointer_cast<WKWebView>(weak.lock()); };
    loading_->task = session().dataTask(loading_->request,
                                        [owner, navigation](const net::HttpTaskPtr&, const net::HttpResult& result) {
                                            if (auto self = owner()) self->didReceive(navigation, result);
                                        });
    if (!loading_->task) {
        failProvisional(
            net::Error::make(net::kURLErrorDomain, net::URLError::BadURL, "unsupported URL", loading_->request.url));
        return;
    }
    // On the run loop's clock, so a page that never answers fails in step
    // with the rest of the application.
    loading_->timeout =
        foundation::Timer::scheduled(loading_->request.timeoutInterval, false, [owner, navigation](foundation::Timer&) {
            auto self = owner();
            if (!self || !self->loading_ || self->loading_->navigation.identifier != navigation) return;
            self->failProvisional(net::Error::make(net::kURLErrorDomain, net::URLError::TimedOut,
                                                   "The request timed out.", self->loading_->request.url));
        });
}

void WKWebView::didReceive(uint64_t navigation, const net::HttpResult& result) {
    if (!loading_ || loading_->navigation.identifier != navigation || result.cancelled()) return;
    if (result.error) {
        failProvisional(*result.error);
        return;
    }
    auto delegate = delegate_.lock();
    if (!delegate) {
        accept(result.response);
        return;
    }
    auto answer = std::make_shared<WKNavigationResponse>(
        WKNavigationResponse{result.response, true, isShowable(result.response.mimeType())});
    std::weak_ptr<View> weak = weak_from_this();
    delegate->decidePolicyForNavigationResponse(
        *this, *answer, [weak, navigation, answer](WKNavigationResponsePolicy policy) {
            auto self = std::static_pointer_cast<WKWebView>(weak.lock());
            if (!self || !self->loading_ || self->loading_->navigation.identifier != navigation) return;
            if (policy == WKNavigationResponsePolicy::Allow) {
                self->accept(answer->response);
                return;
            }
            self->failProvisional(net::Error::make(kWebKitErrorDomain, kFrameLoadInterruptedByPolicyChange,
                                                   "Frame load interrupted", self->loading_->request.url));
        });
}

void WKWebView::accept(const net::HttpResponse& response) {
    std::string charset = charsetOf(response.headers.value("Content-Type"));
    if (response.statusCode >= 200 && response.statusCode < 300) {
        net::CachedURLResponse cached{response.url, response.mimeType(), static_cast<int64_t>(response.body.size()),
                                      charset, response.body};
        net::URLCache::sharedURLCache()->storeCachedResponse(cached, loading_->request);
    }
    show(response.url.empty() ? loading_->request.url : response.url, response.body, charset);
}

bool WKWebView::followLinkAt(const Point& point) {
    HtmlPage* shown = page();
    auto link = shown ? shown->linkAt(point) : std::nullopt;
    if (!link) return false;
    WKNavigationAction action;
    action.request.url = link->url;
    if (lastRequest_) action.request.timeoutInterval = lastRequest_->timeoutInterval;
    action.navigationType = WKNavigationType::LinkActivated;
    action.targetsMainFrame = targetsThisFrame(link->target);
    std::weak_ptr<View> weak = weak_from_this();
    foundation::dispatchMain([weak, action = std::move(action)]() mutable {
        if (auto self = std::static_pointer_cast<WKWebView>(weak.lock())) self->decideLinkAction(std::move(action));
    });
    return true;
}

void WKWebView::decideLinkAction(WKNavigationAction action) {
    if (!action.targetsMainFrame) {
        if (auto ui = uiDelegate_.lock()) ui->createWebViewWithConfiguration(*this, action);
        return;
    }
    auto delegate = delegate_.lock();
    if (!delegate) {
        loadRequest(action.request);
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    net::HttpRequest request = action.request;
    delegate->decidePolicyForNavigationAction(*this, action, [weak, request](WKNavigationActionPolicy policy) {
        auto self = std::static_pointer_cast<WKWebView>(weak.lock());
        if (self && policy == WKNavigationActionPolicy::Allow) self->loadRequest(request);
    });
}

void WKWebView::show(const std::string& url, const std::string& html, const std::string& charset) {
    WKNavigation navigation = loading_->navigation;
    if (loading_->timeout) loading_->timeout->invalidate();
    loading_.reset();
    std::string reason;
    auto parsed = HtmlDocument::parse(html, url, charset, &reason);
    if (!parsed) {
        net::Error error = net::Error::make(net::kURLErrorDomain, net::URLError::CannotDecodeContentData, reason, url);
        notify([navigation, error](WKNavigationDelegate& delegate, WKWebView& view) {
            delegate.didFailNavigation(view, navigation, error);
        });
        return;
    }
    url_ = url;
    document_ = std::make_unique<HtmlDocument>(std::move(*parsed));
    std::weak_ptr<View> weak = weak_from_this();
    auto pictureArrived = [weak] {
        if (auto self = weak.lock()) self->setNeedsLayout();
    };
    pageView_->setPage(std::make_unique<HtmlPage>(*document_, pictureSource(), pictureArrived),
                       document_->title().empty() ? document_->text() : document_->title() + "\n" + document_->text());
    setNeedsLayout();
    notify([navigation](WKNavigationDelegate& delegate, WKWebView& view) {
        delegate.didFinishNavigation(view, navigation);
    });
}

void WKWebView::failProvisional(net::Error error) {
    WKNavigation navigation = loading_->navigation;
    if (loading_->task) loading_->task->cancel();
    if (loading_->timeout) loading_->timeout->invalidate();
    loading_.reset();
    notify([navigation, error](WKNavigationDelegate& delegate, WKWebView& view) {
        delegate.didFailProvisionalNavigation(view, navigation, error);
    });
}

void WKWebView::stopLoading() {
    if (!loading_) return;
    if (loading_->task) loading_->task->cancel();
    if (loading_->timeout) loading_->timeout->invalidate();
    loading_.reset();
}

void WKWebView::reload() {
    if (lastRequest_) loadRequest(*lastRequest_);
}

void WKWebView::notify(std::function<void(WKNavigationDelegate&, WKWebView&)> call) {
    std::weak_ptr<View> weak = weak_from_this();
    foundation::dispatchMain([weak, call = std::move(call)] {
        auto self = std::static_pointer_cast<WKWebView>(weak.lock());
        if (!self) return;
        if (auto delegate = self->delegate_.lock()) call(*delegate, *self);
    });
}

std::string WKWebView::title() const { return document_ ? document_->title() : std::string(); }

void WKWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    net::Error error;
    std::optional<std::string> result = runScript(script, error);
    if (!completion) return;
    std::optional<net::Error> failure;
    if (!result) failure = error;
    foundation::dispatchMain([completion = std::move(completion), result, failure] { completion(result, failure); });
}

std::optional<std::string> WKWebView::runScript(const std::string& script, net::Error& error) {
    static const std::regex setNamedContent(
        R"(^document\.getElementsByName\(\s*(['"])([^'"]*)\1\s*\)\s*\[\s*(\d+)\s*\]\s*\.content\s*=\s*(['"])((?:[^'"\\]|\\.)*)\4\s*;?$)");
    static const std::regex readTitle(R"(^document\.title\s*;?$)");
    std::string text = trimmed(script);
    std::smatch match;
    if (std::regex_match(text, match, readTitle)) return title();
    if (!std::regex_match(text, match, setNamedContent)) {
        error = scriptError(kJavaScriptExceptionOccurred,
                            "not supported: this web view runs no scripts but setting a named element's content "
                            "and reading the title");
        return std::nullopt;
    }
    auto* element = document_ ? document_->elementNamed(match[2].str(), std::stoul(match[3].str())) : nullptr;
    if (!element) {
        error = scriptError(kJavaScriptExceptionOccurred, "TypeError: undefined is not an object");
        return std::nullopt;
    }
    element->content = unescaped(match[5].str());
    return element->content;
}

void WKWebView::layoutSubviews() {
    View::layoutSubviews();
    Rect area = bounds();
    scrollView_->setFrame(area);
    pageView_->layoutForWidth(area.size.width);
    scrollView_->setContentSize(pageView_->frame().size);
}

}  // namespace ui
