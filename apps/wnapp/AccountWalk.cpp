#include "apps/wnapp/AccountWalk.h"

#include "apps/wnapp/WalkSupport.h"

#include <iostream>

#include "Classes/Mine/Controller/Login/WNLoginWebViewController.h"
#include "NetworkService/API/WNUserInfoAPI.h"
#include "NetworkService/API/WNUserLoginAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/WKWebView.h"
#include "platform/ui/Window.h"

namespace {

std::string firstError(WNRequest& request) {
    if (!request.errorModel().empty()) return request.errorModel().front().domain;
    if (request.error) return request.error->description();
    return "unknown error";
}

}  // namespace

// Hears the login request as the login sheet would.
class AccountWalk::LoginDelegate : public RequestCallBackDelegate {
public:
    explicit LoginDelegate(std::function<void(bool, WNRequest&)> done) : done_(std::move(done)) {}
    void requestCallbackSuccess(WNRequest& request) override { done_(true, request); }
    void requestCallbackFailure(WNRequest& request) override { done_(false, request); }

private:
    std::function<void(bool, WNRequest&)> done_;
};

AccountWalk::AccountWalk(std::shared_ptr<ui::Window> window, Steps steps, Screenshot screenshot, double timeout)
    : window_(std::move(window)), steps_(std::move(steps)), screenshot_(std::move(screenshot)), timeout_(timeout) {}

AccountWalk::~AccountWalk() {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
}

bool AccountWalk::parseCredentials(const std::string& text, Steps& steps) {
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    steps.loginname = text.substr(0, colon);
    steps.password = text.substr(colon + 1);
    return true;
}

std::string AccountWalk::currentUserLine() {
    const auto& user = UserManager::sharedInstance().userInfo();
    if (!user) return "current user: none";
    return "current user: " + user->userId().value_or("") + " (" + user->text("nickName").value_or("") + ", " +
           (user->loginState() ? "signed in" : "signed out") + ", isIdentify=" + user->text("isIdentify").value_or("") +
           ")";
}

void AccountWalk::start(Done done) {
    done_ = std::move(done);
    stage_ = 0;
    next();
}

void AccountWalk::next() {
    switch (stage_++) {
        case 0:
            if (!steps_.loginname.empty()) return signIn();
            return next();
        case 1:
            if (!steps_.bindPhoneScreenshot.empty()) return showBindPhonePage();
            return next();
        case 2:
            if (steps_.signOut) return signOut();
            return next();
        default: return finish(ok_);
    }
}

void AccountWalk::finish(bool ok) {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(ok);
}

void AccountWalk::signIn() {
    std::cout << "account: signing in as " << steps_.loginname << std::endl;
    delegate_ = std::make_shared<LoginDelegate>([this](bool success, WNRequest& request) {
        if (!success) {
            std::cout << "account: sign-in failed (" << firstError(request) << ")" << std::endl;
            ok_ = false;
            return finish(false);
        }
        // What the login sheet does on success.
        std::cout << "account: 登录成功" << std::endl;
        foundation::NotificationCenter::defaultCenter().post(UserManager::kUserNotificationLogin);
        std::cout << "account: " << currentUserLine() << std::endl;
        next();
    });
    login_ = WNRequest::createRequestWithDelegate<WNUserLoginAPI>(delegate_);
    login_->loginname = steps_.loginname;
    login_->password = steps_.password;
    login_->startPost();
}

void AccountWalk::signOut() {
    std::cout << "account: signing out" << std::endl;
    UserManager::sharedInstance().clearUserInfo([this](bool erased) {
        std::cout << "account: signed out, tokens " << (erased ? "erased from the store" : "NOT erased") << std::endl;
        if (!erased) ok_ = false;
        next();
    });
}

void AccountWalk::showBindPhonePage() {
    page_ = std::make_shared<WNLoginWebViewController>();
    page_->setMyTittle(WNLoginWebViewController::kBindPhoneTitle);
    page_->setUrlString(WNLoginWebViewController::bindPhoneUrl());
    std::cout << "account: opening the bind-phone page " << page_->urlString() << std::endl;
    auto navigation = std::make_shared<ui::NavigationController>(page_);
    // Over whatever the start-up presented (the first start's panel).
    auto top = window_->rootViewController();
    while (auto presented = top->presentedViewController()) top = presented;
    top->presentViewController(navigation, true);
    waitForPage();
}

void AccountWalk::waitForPage() {
    pollUntil(
        [this] {
            const auto& web = page_->webView();
            return web && web->document() && !web->isLoading() && page_->isAppear;
        },
        [this](bool shown) {
            if (!shown) {
                std::cout << "account: the bind-phone page did not load" << std::endl;
                ok_ = false;
                return finish(false);
            }
            window_->layoutIfNeeded();
            std::cout << "account: bind-phone page shown: " << page_->webView()->title() << std::endl;
            std::cout << "screen:" << std::endl << ui::ViewDump::dump(*window_) << std::flush;
            if (!screenshot_(steps_.bindPhoneScreenshot)) ok_ = false;
            goBack();
        });
}

void AccountWalk::goBack() {
    std::cout << "account: back from the bind-phone page" << std::endl;
    page_->backBtnAction();
    pollUntil([this] { return !page_->presentingViewController() && !page_->isBeingDismissed(); },
              [this](bool closed) {
                  std::cout << "account: bind-phone page " << (closed ? "closed" : "still open") << "; "
                            << currentUserLine() << std::endl;
                  if (!closed) ok_ = false;
                  page_.reset();
                  next();
              });
}

void AccountWalk::pollUntil(std::function<bool()> done, std::function<void(bool)> then) {
    timer_ = walk::pollUntil(timeout_, std::move(done), std::move(then));
}
