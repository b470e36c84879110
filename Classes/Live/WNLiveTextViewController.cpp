#include "Classes/Live/WNLiveTextViewController.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Helpers/PXMagicView/ViewControllerMagic.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/net/URLCache.h"
#include "platform/net/UrlCoding.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WKWebView.h"

WNLiveTextViewController::WNLiveTextViewController() = default;

WNLiveTextViewController::~WNLiveTextViewController() {
    if (panRecognizer_) {
        panRecognizer_->removeTarget(this);
        panRecognizer_->setDelegate(nullptr);
    }
    if (webView_) webView_->stopLoading();
}

std::string WNLiveTextViewController::linkWithUid(const std::string& link, const std::string& uid) {
    size_t fragment = std::min(link.find('#'), link.size());
    std::string address = link.substr(0, fragment);
    char separator = address.find('?') == std::string::npos ? '?' : '&';
    if (!address.empty() && (address.back() == '?' || address.back() == '&')) separator = '\0';
    std::string parameter = "uid=" + net::UrlCoding::percentEscape(uid);
    return address + (separator ? std::string(1, separator) : std::string()) + parameter + link.substr(fragment);
}

void WNLiveTextViewController::setUrl(const std::shared_ptr<Match>& match) {
    webUrl_ = match ? match->stringValue("tLiveLink4H5") : std::string();
    if (auto uid = UserManager::sharedInstance().signedInUserId()) webUrl_ = linkWithUid(webUrl_, *uid);
}

void WNLiveTextViewController::refreshWebData() {
    WNViewUtility::wn_showLoading(view());
    webView()->setHidden(true);
    std::string address = webUrl_;
    std::erase(address, ' ');
    net::HttpRequest request;
    request.url = address;
    request.cachePolicy = net::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData;
    request.timeoutInterval = kTimeoutInterval;
    net::URLCache::sharedURLCache()->removeCachedResponseForRequest(request);
    webView()->loadRequest(request);
}

void WNLiveTextViewController::hiddenWebView() { webView()->setHidden(true); }

const std::shared_ptr<ui::WKWebView>& WNLiveTextViewController::webView() {
    if (!webView_) {
        webView_ = ui::make<ui::WKWebView>();
        webView_->setNavigationDelegate(std::shared_ptr<ui::WKNavigationDelegate>(shared_from_this(), this));
        const auto& scroll = webView_->scrollView();
        scroll->addGestureRecognizer(panRecognizer());
        scroll->setAlwaysBounceHorizontal(false);
        scroll->setScrollEnabled(false);
        scroll->setScrollsToTop(false);
    }
    return webView_;
}

const std::shared_ptr<ui::PanGestureRecognizer>& WNLiveTextViewController::panRecognizer() {
    if (!panRecognizer_) {
        panRecognizer_ = std::make_shared<ui::PanGestureRecognizer>();
        panRecognizer_->addTarget(this, [this](ui::GestureRecognizer& recognizer) {
            handlePanGesture(static_cast<ui::PanGestureRecognizer&>(recognizer));
        });
        panRecognizer_->setDelegate(this);
        panRecognizer_->setCancelsTouchesInView(true);
    }
    return panRecognizer_;
}

void WNLiveTextViewController::handlePanGesture(ui::PanGestureRecognizer& recognizer) {
    ViewControllerMagic::forwardPanToHost(*this, recognizer);
}

void WNLiveTextViewController::viewDidLoad() {
    view()->addSubview(webView());
    webView()->remakeConstraints([](ui::ConstraintMaker& make) { make.edges().equalTo(0); });
    view()->layoutIfNeeded();
}

std::string WNLiveTextViewController::viewportScript(double width) {
    char content[160];
    std::snprintf(content, sizeof content,
                  "width=%f, initial-scale=1.0, minimum-scale=1.0, maximum-scale=1.0, user-scalable=no", width);
    return std::string("document.getElementsByName('viewport')[0].content = '") + content + "';";
}

void WNLiveTextViewController::didFinishNavigation(ui::WKWebView& web, const ui::WKNavigation&) {
    WNViewUtility::wn_hideLoading(view());
    web.evaluateJavaScript(viewportScript(web.frame().size.width));
    web.setHidden(false);
}

void WNLiveTextViewController::didFailNavigation(ui::WKWebView&, const ui::WKNavigation&, const net::Error& error) {
    showFailure(error);
}

void WNLiveTextViewController::didFailProvisionalNavigation(ui::WKWebView&, const ui::WKNavigation&,
                                                            const net::Error& error) {
    showFailure(error);
}

void WNLiveTextViewController::showFailure(const net::Error& error) {
    // A load replaced by a newer one is no failure: the newer load is under
    // way and reports for itself.
    if (error.domain == net::kURLErrorDomain && error.code == net::URLError::Cancelled) return;
    WNViewUtility::wn_hideLoading(view());
    WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
}
