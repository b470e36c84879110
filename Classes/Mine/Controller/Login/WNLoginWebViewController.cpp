#include "Classes/Mine/Controller/Login/WNLoginWebViewController.h"

#include "Classes/AppState/WNAppState.h"
#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Base/WNNaviButton.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "NetworkService/API/WNUserInfoAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/net/Reachability.h"
#include "platform/net/ServiceHosts.h"
#include "platform/net/URLCache.h"
#include "platform/net/UrlCoding.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WKWebView.h"

WNLoginWebViewController::WNLoginWebViewController() = default;

WNLoginWebViewController::~WNLoginWebViewController() {
    if (webView_) webView_->stopLoading();
    if (userInfoAPI_) userInfoAPI_->stop();
}

void WNLoginWebViewController::setMyTittle(const std::string& title) {
    myTittle_ = title;
    if (auto back = backButton.lock()) back->setTitle(title);
}

std::string WNLoginWebViewController::accountPageUrl(const std::string& path) {
    return net::ServiceHosts::shared().get(net::ServiceHost::AccountWeb) + path;
}

std::string WNLoginWebViewController::bindPhoneUrl() {
    return accountPageUrl("/user/setUserStatus?from=sports_app&next_action=") +
           net::UrlCoding::percentEscape(accountPageUrl("/user/mChangeBindMobile"));
}

bool WNLoginWebViewController::isOpenableAddress(const std::string& url) { return WNUtitiesMethod::isWebAddress(url); }

bool WNLoginWebViewController::isNetworkReachable() {
    auto appState = WNAppState::shared();
    if (appState && appState->isWatchingNetwork()) return appState->isNetworkReachable();
    // Before the application's monitor runs, the platform's own answer.
    return net::Reachability::reachabilityForInternetConnection()->isReachable();
}

const std::shared_ptr<WNUserInfoAPI>& WNLoginWebViewController::userInfoAPI() {
    if (!userInfoAPI_) {
        userInfoAPI_ = WNRequest::createRequestWithDelegate<WNUserInfoAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
    }
    return userInfoAPI_;
}

void WNLoginWebViewController::viewDidLoad() {
    WNViewController::viewDidLoad();
    UIViewControllerWNUtility::wn_tabBarHidden(*this, true, false);
    buildViews();
    loadWebView();
}

void WNLoginWebViewController::buildViews() {
    loadBackButton();
    if (auto back = backButton.lock()) back->setTitle(myTittle_);
    interactivePopGestureEnabled(true);

    backgroundView_ = std::make_shared<ui::View>();
    view()->insertSubview(backgroundView_, 0);
    backgroundView_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(view()); });

    webView_ = ui::make<ui::WKWebView>();
    webView_->setBackgroundColor(ui::Color::clearColor());
    webView_->scrollView()->setBackgroundColor(ui::Color::clearColor());
    webView_->scrollView()->setBounces(false);
    webView_->setNavigationDelegate(std::shared_ptr<ui::WKNavigationDelegate>(shared_from_this(), this));
    webView_->setUIDelegate(std::shared_ptr<ui::WKUIDelegate>(shared_from_this(), this));
    view()->addSubview(webView_);
    webView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().bottom().equalTo(view());
        make.top().equalTo(view()).offset(kWebViewTop);
    });
}

void WNLoginWebViewController::loadWebView() {
    if (!isOpenableAddress(urlString_)) {
        // A pushed or linked address may name any scheme; only web pages open here.
        request_.reset();
        if (tipBase) tipBase->showMessage(kRefusedAddressMessage, WNAlertMethod::kMessageDuration);
        return;
    }
    net::HttpRequest request;
    request.url = urlString_;
    request.timeoutInterval = kTimeoutInterval;
    if (isBindPhoneFlow()) {
        const auto& user = UserManager::sharedInstance().userInfo();
        auto token = user ? user->thirdToken() : std::nullopt;
        if (token && !token->empty()) request.headers.set(kTokenHeader, *token);
    }
    net::URLCache::sharedURLCache()->removeCachedResponseForRequest(request);
    if (isNetworkReachable()) {
        WNViewUtility::wn_showLoading(backgroundView_);
        webView_->loadRequest(request);
        request_.reset();
    } else {
        request_ = std::move(request);
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
    }
}

void WNLoginWebViewController::viewWillAppear(bool animated) {
    WNViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, animated);
    wn_addNotification();
    if (!isNetworkReachable()) WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
}

void WNLoginWebViewController::viewWillDisappear(bool animated) {
    WNViewController::viewWillDisappear(animated);
    wn_removeNotification();
}

void WNLoginWebViewController::networkChanged(long status) {
    if (WNGlobleVariate::sharedInstance().previousNetStatus() != 0 || status == 0 || !webView_) return;
    if (request_)
        loadWebView();
    else
        webView_->reload();
}

void WNLoginWebViewController::backBtnAction() {
    if (isBindPhoneFlow()) {
        const auto& user = UserManager::sharedInstance().userInfo();
        userInfoAPI()->uId = user ? user->userId().value_or("") : std::string();
        userInfoAPI()->start();
        return;
    }
    WNViewController::backBtnAction();
}

void WNLoginWebViewController::requestCallbackSuccess(WNRequest&) { dismissWithResult(); }

void WNLoginWebViewController::requestCallbackFailure(WNRequest&) { failureClose(); }

void WNLoginWebViewController::dismissWithResult() {
    auto block = webResultBlock_;
    dismissViewController(true, [block] {
        if (block) block(std::any());
    });
}

void WNLoginWebViewController::failureClose() {
    if (isNetworkReachable()) {
        if (tipBase) tipBase->showMessage(kLoadFailedMessage, WNAlertMethod::kMessageDuration);
    } else {
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
    }
    // Closes a page presented in its own navigation controller; a pushed
    // page stays with its message until the user goes back.
    dismissWithResult();
}

void WNLoginWebViewController::didFinishNavigation(ui::WKWebView& web, const ui::WKNavigation&) {
    WNViewUtility::wn_hideLoading(backgroundView_);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    web.evaluateJavaScript("document.title", [weak, this](const std::optional<std::string>& title,
                                                          const std::optional<net::Error>& error) {
        if (weak.expired() || error || !title) return;
        changeTitle(*title);
    });
}

void WNLoginWebViewController::didFailNavigation(ui::WKWebView&, const ui::WKNavigation&, const net::Error&) {
    WNViewUtility::wn_hideLoading(backgroundView_);
    failureClose();
}

void WNLoginWebViewController::didFailProvisionalNavigation(ui::WKWebView&, const ui::WKNavigation&,
                                                            const net::Error& error) {
    // A load replaced by a newer one is no failure; a host that never
    // answered is handled like a failed page.
    if (error.domain == net::kURLErrorDomain && error.code == net::URLError::Cancelled) return;
    WNViewUtility::wn_hideLoading(backgroundView_);
    failureClose();
}

std::shared_ptr<ui::WKWebView> WNLoginWebViewController::createWebViewWithConfiguration(
    ui::WKWebView& webView, const ui::WKNavigationAction& action) {
    if (!action.targetsMainFrame) webView.loadRequest(action.request);
    return nullptr;
}
