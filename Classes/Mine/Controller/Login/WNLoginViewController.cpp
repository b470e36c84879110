#include "Classes/Mine/Controller/Login/WNLoginViewController.h"

#include <cmath>

#include "Classes/AppState/WNAppState.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Comment/WNReplyDataManager.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Mine/Controller/Login/WNLoginWebViewController.h"
#include "NetworkService/API/WNThirdLoginAPI.h"
#include "NetworkService/API/WNUserLoginAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasurer.h"

namespace {

double screenWidth() { return ui::Screen::main().bounds().size.width; }
double screenHeight() { return ui::Screen::main().bounds().size.height; }
double wide(double n) { return screenWidth() * n / 1024; }
double high(double n) { return screenHeight() * n / 768; }
double margin() { return wide(55); }
double rowHeight() { return std::trunc(high(45)); }
double innerInset() { return std::trunc(wide(13)); }

const ui::Color kCaretColor = ui::Color::rgb(0, 218, 221);
const ui::Color kLoginColor = ui::Color::rgb(0, 218, 221);
const ui::Color kLoginPressedColor = ui::Color::rgb(0, 207, 209);

bool networkReachable() {
    auto appState = WNAppState::shared();
    return !appState || appState->isNetworkReachable();
}

std::shared_ptr<ui::TextField> inputField(const ui::Rect& frame, const char* placeholder, double fontSize) {
    auto field = std::make_shared<ui::TextField>(frame);
    field->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#ffffff"));
    field->setPlaceholder(placeholder);
    field->setFont(ui::Font::systemFont(fontSize));
    field->setTextColor(WNUtitiesMethod::colorWithHexColorString("#54555b"));
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->setTintColor(kCaretColor);
    return field;
}

std::string textOrEmpty(const std::shared_ptr<UserInfo>& user, const char* key) {
    return user ? user->text(key).value_or("") : std::string();
}

}  // namespace

WNLoginViewController::WNLoginViewController() {
    setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
    setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
}

WNLoginViewController::~WNLoginViewController() {
    for (auto token : observerTokens_) foundation::NotificationCenter::defaultCenter().removeObserver(token);
    if (accountTextField_) accountTextField_->setDelegate(nullptr);
    if (passwordTextField_) passwordTextField_->setDelegate(nullptr);
}

std::shared_ptr<WNLoginViewController> WNLoginViewController::presentOver(ui::ViewController& page, LoginBlock block) {
    auto sheet = std::make_shared<WNLoginViewController>();
    sheet->loginBlock_ = std::move(block);
    page.presentViewController(sheet, true);
    return sheet;
}

void WNLoginViewController::installAsCommentLogin() {
    WNCommentViewController::setLoginPresenter(
        [](ui::ViewController& from, std::function<void(const std::string&)> loggedIn) {
            presentOver(from, [loggedIn = std::move(loggedIn)](const std::optional<std::string>& result) {
                if (result && loggedIn) loggedIn(*result);
            });
        });
}

const std::shared_ptr<WNUserLoginAPI>& WNLoginViewController::userLoginManager() {
    if (!userLoginManager_)
        userLoginManager_ = WNRequest::createRequestWithDelegate<WNUserLoginAPI>(
            std::dynamic_pointer_cast<RequestCallBackDelegate>(shared_from_this()));
    return userLoginManager_;
}

const std::shared_ptr<WNThirdLoginAPI>& WNLoginViewController::thirdLoginManager() {
    if (!thirdLoginManager_)
        thirdLoginManager_ = WNRequest::createRequestWithDelegate<WNThirdLoginAPI>(
            std::dynamic_pointer_cast<RequestCallBackDelegate>(shared_from_this()));
    return thirdLoginManager_;
}

ui::Rect WNLoginViewController::contentFrame() const {
    double width = wide(350), height = high(435);
    return {(screenWidth() - width) / 2, (screenHeight() - height) / 2, width, height};
}

void WNLoginViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::clearColor());
    maskView_ = std::make_shared<ui::View>(view()->bounds());
    maskView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#000000", 0.75));
    maskView_->setAlpha(0);
    auto weakSelf = weakAs<WNLoginViewController>();
    maskView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer&) {
        if (auto self = weakSelf.lock()) self->backgroundTouched(true);
    }));
    view()->addSubview(maskView_);
    buildCard();
    buildInputs();
    buildThirdLoginRow();
    observeNotifications();
}

void WNLoginViewController::buildCard() {
    auto weakSelf = weakAs<WNLoginViewController>();
    contentView_ = std::make_shared<ui::View>(contentFrame());
    contentView_->setBackgroundColor(ui::Color::whiteColor());
    contentView_->layer().setCornerRadius(8);
    contentView_->setClipsToBounds(true);
    contentView_->setHidden(true);
    contentView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer&) {
        if (auto self = weakSelf.lock()) self->backgroundTouched(false);
    }));
    view()->addSubview(contentView_);

    double width = contentView_->bounds().size.width;
    double barHeight = high(62);
    barView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, barHeight});
    barView_->setBackgroundColor(ui::Color::rgb(37, 100, 148));
    contentView_->addSubview(barView_);

    auto title = std::make_shared<ui::Label>(ui::Rect{70, 0, width - 140, barHeight});
    title->setText("登 录");
    title->setTextColor(WNUtitiesMethod::colorWithHexColorString("#ffffff"));
    title->setFont(ui::Font::systemFont(18));
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setBackgroundColor(barView_->backgroundColor());
    barView_->addSubview(title);

    auto close = std::make_shared<ui::Button>(ui::Rect{width - barHeight, 0, barHeight, barHeight});
    close->setImage(ui::Image::named("login_ic_close"));
    close->setImage(ui::Image::named("login_ic_close_press"), ui::ControlState::Highlighted);
    close->setTag(kCloseButtonTag);
    close->addTarget(
        this,
        [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock()) {
                WNAnalyticsService::appSigninCancel();
                self->closeAction();
            }
        },
        ui::ControlEvent::TouchUpInside);
    barView_->addSubview(close);

    mainView_ =
        std::make_shared<ui::View>(ui::Rect{0, barHeight, width, contentView_->bounds().size.height - barHeight});
    mainView_->setBackgroundColor(ui::Color::rgb(238, 238, 238));
    contentView_->addSubview(mainView_);
}

void WNLoginViewController::buildInputs() {
    auto weakSelf = weakAs<WNLoginViewController>();
    double mainWidth = mainView_->bounds().size.width;
    double m = margin(), r = rowHeight(), i = innerInset();
    textFieldView_ =
        std::make_shared<ui::View>(ui::Rect{m, std::trunc(high(33)), mainWidth - 2 * m, std::trunc(2 * r + high(1))});
    textFieldView_->setBackgroundColor(ui::Color::whiteColor());
    textFieldView_->layer().setBorderWidth(1);
    textFieldView_->layer().setBorderColor(ui::Color::rgb(0, 218, 221));
    textFieldView_->layer().setCornerRadius(4);
    textFieldView_->setClipsToBounds(true);
    mainView_->addSubview(textFieldView_);

    double boxWidth = textFieldView_->bounds().size.width;
    accountTextField_ = inputField({i, 0, boxWidth - 2 * i + 6, r}, "请输入手机号或邮箱", 15);
    accountTextField_->setDelegate(this);
    textFieldView_->addSubview(accountTextField_);
    double separatorHeight = high(0.5);
    auto separator = std::make_shared<ui::View>(ui::Rect{i, r, boxWidth - 2 * i, separatorHeight});
    separator->setBackgroundColor(ui::Color::rgb(210, 210, 210));
    textFieldView_->addSubview(separator);
    passwordTextField_ = inputField({i, r + separatorHeight, boxWidth - 2 * i + 6, r}, "请输入密码", 16);
    passwordTextField_->setSecureTextEntry(true);
    passwordTextField_->setDelegate(this);
    textFieldView_->addSubview(passwordTextField_);

    const char* forget = WNLoginWebViewController::kForgetPasswordTitle;
    ui::Size forgetSize = ui::TextMeasurer::measure(forget, ui::Font::systemFont(12));
    forgetSize = {std::trunc(forgetSize.width), std::trunc(forgetSize.height)};
    double boxBottom = textFieldView_->frame().origin.y + textFieldView_->frame().size.height;
    forgetPasswordButton_ = std::make_shared<ui::Button>(
        ui::Rect{mainWidth - m - forgetSize.width, boxBottom + high(8), forgetSize.width, forgetSize.height});
    forgetPasswordButton_->setTitle(forget);
    forgetPasswordButton_->setTitleColor(WNUtitiesMethod::colorWithHexColorString("#999999"));
    forgetPasswordButton_->setTitleColor(WNUtitiesMethod::colorWithHexColorString("#00dadd"),
                                         ui::ControlState::Highlighted);
    forgetPasswordButton_->titleLabel()->setFont(ui::Font::systemFont(12));
    forgetPasswordButton_->titleLabel()->setTextAlignment(ui::TextAlignment::Right);
    forgetPasswordButton_->addTarget(
        this,
        [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock()) self->forgetPasswordAction();
        },
        ui::ControlEvent::TouchUpInside);
    mainView_->addSubview(forgetPasswordButton_);

    errorPromptLabel_ =
        std::make_shared<ui::Label>(ui::Rect{m, high(13), mainWidth - 2 * m - forgetSize.width, forgetSize.height});
    errorPromptLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString("f85b6a"));
    errorPromptLabel_->setFont(ui::Font::systemFont(12));
    errorPromptLabel_->setTextAlignment(ui::TextAlignment::Left);
    mainView_->addSubview(errorPromptLabel_);

    double forgetBottom = forgetPasswordButton_->frame().origin.y + forgetSize.height;
    loginButton_ =
        std::make_shared<ui::Button>(ui::Rect{m, forgetBottom + high(19), mainWidth - 2 * m, std::trunc(high(45))});
    loginButton_->setTitle("登录");
    loginButton_->setTitleColor(ui::Color::whiteColor());
    loginButton_->titleLabel()->setFont(ui::Font::systemFont(15));
    loginButton_->layer().setCornerRadius(4);
    loginButton_->setBackgroundColor(kLoginColor);
    loginButton_->addTarget(
        this,
        [weakSelf](ui::Control& button) {
            button.setBackgroundColor(kLoginPressedColor);
            if (weakSelf.lock()) WNAnalyticsService::appSignIn();
        },
        ui::ControlEvent::TouchDown);
    loginButton_->addTarget(
        this, [](ui::Control& button) { button.setBackgroundColor(kLoginColor); },
        ui::ControlEvent::TouchUpOutside | ui::ControlEvent::TouchCancel);
    loginButton_->addTarget(
        this,
        [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock()) self->loginAction();
        },
        ui::ControlEvent::TouchUpInside);
    mainView_->addSubview(loginButton_);
}

void WNLoginViewController::observeNotifications() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto weakSelf = weakAs<WNLoginViewController>();
    observerTokens_.push_back(center.addObserver(ui::kUIKeyboardWillShowNotification, nullptr,
                                                 [weakSelf](const foundation::Notification& notification) {
                                                     if (auto self = weakSelf.lock())
                                                         self->keyboardWillShow(notification);
                                                 }));
    observerTokens_.push_back(
        center.addObserver(ui::kUIKeyboardWillHideNotification, nullptr, [weakSelf](const foundation::Notification&) {
            if (auto self = weakSelf.lock()) self->contentView_->setFrame(self->contentFrame());
        }));
    observerTokens_.push_back(
        center.addObserver(kAPPDidReceiveNotification, nullptr, [weakSelf](const foundation::Notification&) {
            if (auto self = weakSelf.lock()) self->closeAction();
        }));
}

void WNLoginViewController::keyboardWillShow(const foundation::Notification& notification) {
    const auto* frame = notification.info<ui::Rect>(ui::kUIKeyboardFrameEndUserInfoKey);
    // A hardware keyboard reports no height: the card stays where it is.
    if (!frame || frame->size.height == 0) return;
    ui::Rect card = contentView_->frame();
    const ui::Rect& button = loginButton_->frame();
    card.origin.y =
        screenHeight() - (frame->size.height + barView_->frame().size.height + button.origin.y + button.size.height);
    contentView_->setFrame(card);
}

void WNLoginViewController::viewDidAppear(bool animated) {
    WNBaseViewController::viewDidAppear(animated);
    if (isDisplayed_) return;
    isDisplayed_ = true;
    contentView_->setHidden(false);
    contentView_->setTransform(ui::AffineTransform::makeScale(0.1, 0.1));
    ui::View::animate(0.5, [this] { maskView_->setAlpha(1); });
    ui::View::animateWithSpring(0.9, 0, 0.6, 4.0, 0, [this] {
        contentView_->setAlpha(1);
        contentView_->setTransform(ui::AffineTransform::identity());
    });
}

void WNLoginViewController::resignFields() {
    if (accountTextField_) accountTextField_->resignFirstResponder();
    if (passwordTextField_) passwordTextField_->resignFirstResponder();
}

void WNLoginViewController::closeAction() {
    resignFields();
    if (!isDisplayed_) return;
    isDisplayed_ = false;
    auto weakSelf = weakAs<WNLoginViewController>();
    ui::View::animate(0.5, [this] { maskView_->setAlpha(0); });
    ui::View::animateWithSpring(
        0.5, 0, 1.0, 4.0, 0,
        [this] {
            contentView_->setTransform(ui::AffineTransform::makeScale(0.1, 0.1));
            contentView_->setAlpha(0);
        },
        [weakSelf](bool) {
            if (auto self = weakSelf.lock()) self->finishClosing();
        });
}

void WNLoginViewController::finishClosing() {
    // The block may present another page from the opener: it runs after
    // the sheet has left.
    auto block = loginBlock_;
    dismissViewController(false);
    if (!block) return;
    if (UserManager::sharedInstance().isSignedIn())
        block(std::string("1"));
    else
        block(std::nullopt);
}

void WNLoginViewController::backgroundTouched(bool onMask) {
    WNAnalyticsService::appSigninCancel();
    resignFields();
    if (onMask) closeAction();
}

void WNLoginViewController::showMessage(const std::string& message) {
    errorPromptLabel_->setText(message);
    errorPromptLabel_->setHidden(false);
}

void WNLoginViewController::loginAction() {
    loginButton_->setBackgroundColor(kLoginColor);
    if (accountTextField_->text().empty()) return showMessage(kEmptyAccountMessage);
    if (passwordTextField_->text().empty()) return showMessage(kEmptyPasswordMessage);
    resignFields();
    if (!networkReachable()) {
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
        return;
    }
    WNViewUtility::wn_showLoading(view());
    userLoginManager()->loginname = accountTextField_->text();
    userLoginManager()->password = passwordTextField_->text();
    userLoginManager()->startPost();
}

void WNLoginViewController::forgetPasswordAction() {
    auto page = std::make_shared<WNLoginWebViewController>();
    page->setUrlString(WNLoginWebViewController::accountPageUrl("/user/mbackpwd"));
    page->setMyTittle(WNLoginWebViewController::kForgetPasswordTitle);
    presentViewController(std::make_shared<ui::NavigationController>(page), true);
}

bool WNLoginViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field == accountTextField_.get()) {
        if (field.text().empty())
            showMessage(kEmptyAccountMessage);
        else
            passwordTextField_->becomeFirstResponder();
        return true;
    }
    field.resignFirstResponder();
    loginAction();
    return true;
}

bool WNLoginViewController::textFieldShouldChangeCharacters(ui::TextField&, ui::TextRange,
                                                            const std::string& replacement) {
    if (!replacement.empty()) errorPromptLabel_->setHidden(true);
    return true;
}

void WNLoginViewController::requestCallbackSuccess(WNRequest& request) {
    auto& users = UserManager::sharedInstance();
    auto user = users.userInfo();
    if (&request == thirdLoginManager_.get() && user) {
        // Kept in memory; the next save of the main context stores them.
        user->setValue("avatar", thirdAccount_.avatar);
        user->setValue("nickName", thirdAccount_.nickName);
        user->setValue("thirdUid", thirdAccount_.uid);
        user->setValue("thirdToken", thirdAccount_.token);
    }
    foundation::NotificationCenter::defaultCenter().post(UserManager::kUserNotificationLogin);
    WNAnalyticsService::appSignInSuccess();
    auto weakSelf = weakAs<WNLoginViewController>();
    std::string userId = textOrEmpty(user, "userId"), nickName = textOrEmpty(user, "nickName");
    // The comment service answers only a sign-in it attempts, which needs an
    // id and a name; without them the login finishes at once.
    if (user && !user->isNil("isIdentify") && !userId.empty() && !nickName.empty()) {
        WNReplyDataManager::instance().loginSSOWithUserID(userId, nickName, textOrEmpty(user, "avatar"), "",
                                                          [weakSelf](bool) {
                                                              if (auto self = weakSelf.lock()) self->finishLogin();
                                                          });
        return;
    }
    finishLogin();
}

void WNLoginViewController::finishLogin() {
    WNAlertMethod::sharedAlertManager().postProgressHudWithMessage(kSuccessMessage);
    WNViewUtility::wn_hideLoading(view());
    auto& users = UserManager::sharedInstance();
    if (users.isSignedIn())
        QMMediaPlayerInfrastructureContext::setSignedInUser(users.userInfo()->ossToken().value_or(""),
                                                            users.userInfo()->userId().value_or(""));
    auto weakSelf = weakAs<WNLoginViewController>();
    foundation::dispatchMain([weakSelf] {
        if (auto self = weakSelf.lock()) self->closeAction();
    });
}

void WNLoginViewController::requestCallbackFailure(WNRequest& request) {
    WNAlertMethod::sharedAlertManager().postProgressHudWithMessage(kFailureMessage);
    WNViewUtility::wn_hideLoading(view());
    if (auto user = UserManager::sharedInstance().userInfo()) {
        user->setValue("loginState", false);
        user->setValue("thirdLogin", false);
    }
    std::string message = request.errorModel().empty() ? std::string() : request.errorModel().front().domain;
    auto weakSelf = weakAs<WNLoginViewController>();
    foundation::dispatchMain([weakSelf, message] {
        auto self = weakSelf.lock();
        if (self && !message.empty()) self->showMessage(message);
    });
    WNAnalyticsService::appSignInFailed();
}
