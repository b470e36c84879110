#pragma once
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/WNViewController.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/WKNavigationDelegate.h"
#include "platform/ui/WKUIDelegate.h"

class WNUserInfoAPI;
namespace ui {
class WKWebView;
}

// The in-application web page: one address in a web view under the page's
// own bar. It shows the account pages (forgotten password, phone binding)
// and the pages of pushes and news links. With the name "绑定手机号" it
// runs the phone binding: the load carries the user's token as "SSOTK" and
// leaving refreshes whether the user's phone is now bound. Only http and
// https addresses are opened; anything else is refused with a tip.
class WNLoginWebViewController : public WNViewController,
                                 public RequestCallBackDelegate,
                                 public ui::WKNavigationDelegate,
                                 public ui::WKUIDelegate {
public:
    static constexpr const char* kBindPhoneTitle = "绑定手机号";
    static constexpr const char* kForgetPasswordTitle = "忘记密码";
    static constexpr const char* kLoadFailedMessage = "网页加载失败";
    static constexpr const char* kRefusedAddressMessage = "无法打开该地址";
    static constexpr const char* kTokenHeader = "SSOTK";
    static constexpr double kTimeoutInterval = 30;
    // How far below the page's top the web view starts: the bar's height.
    static constexpr double kWebViewTop = 64;

    using WebResultBlock = std::function<void(const std::any&)>;

    WNLoginWebViewController();
    ~WNLoginWebViewController() override;

    // Set before the page loads its view.
    void setUrlString(const std::string& url) { urlString_ = url; }
    const std::string& urlString() const { return urlString_; }
    void setMyTittle(const std::string& title);
    const std::string& myTittle() const { return myTittle_; }
    void setWebResultBlock(WebResultBlock block) { webResultBlock_ = std::move(block); }

    // The address of an account web page on the account web host.
    static std::string accountPageUrl(const std::string& path);
    // The bind-phone page: it sends the user on to the host's change page.
    static std::string bindPhoneUrl();
    static bool isOpenableAddress(const std::string& url);

    const std::shared_ptr<WNUserInfoAPI>& userInfoAPI();
    const std::shared_ptr<ui::WKWebView>& webView() const { return webView_; }
    const std::shared_ptr<ui::View>& backgroundView() const { return backgroundView_; }
    // The load held back for lack of network; none otherwise.
    const std::optional<net::HttpRequest>& request() const { return request_; }
    bool isBindPhoneFlow() const { return myTittle_ == kBindPhoneTitle; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void backBtnAction() override;
    void networkChanged(long status) override;

    void loadWebView();

    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

    void didFinishNavigation(ui::WKWebView& webView, const ui::WKNavigation& navigation) override;
    void didFailNavigation(ui::WKWebView& webView, const ui::WKNavigation& navigation,
                           const net::Error& error) override;
    void didFailProvisionalNavigation(ui::WKWebView& webView, const ui::WKNavigation& navigation,
                                      const net::Error& error) override;
    // A link that asks for a new window loads in this page's web view.
    std::shared_ptr<ui::WKWebView> createWebViewWithConfiguration(ui::WKWebView& webView,
                                                                  const ui::WKNavigationAction& action) override;

private:
    void buildViews();
    void failureClose();
    void dismissWithResult();
    static bool isNetworkReachable();

    std::string urlString_;
    std::string myTittle_;
    WebResultBlock webResultBlock_;
    std::shared_ptr<WNUserInfoAPI> userInfoAPI_;
    std::shared_ptr<ui::WKWebView> webView_;
    std::shared_ptr<ui::View> backgroundView_;
    std::optional<net::HttpRequest> request_;
};
