#include "Classes/Share/WNShareInputViewController.h"

#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Share/ShareAPIManager.h"
#include "Classes/Share/WNShareInputViewControllerDelegate.h"
#include "NetworkService/Helpers/WNText.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"

namespace {

constexpr const char* kUserCancelledCode = "-103";

// Bytes in the UTF-8 sequence a lead byte starts (1 for a stray byte).
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

WNShareInputViewController::WNShareInputViewController() = default;

WNShareInputViewController::~WNShareInputViewController() {
    *alive_ = false;
    if (notificationToken_) foundation::NotificationCenter::defaultCenter().removeObserver(notificationToken_);
}

size_t WNShareInputViewController::utf16Length(const std::string& text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        size_t bytes = sequenceLength(static_cast<unsigned char>(text[i]));
        units += bytes == 4 ? 2 : 1;
        i += bytes;
    }
    return units;
}

std::string WNShareInputViewController::prefixWithinUnits(const std::string& text, size_t limit) {
    size_t units = 0;
    size_t end = 0;
    while (end < text.size()) {
        size_t bytes = sequenceLength(static_cast<unsigned char>(text[end]));
        size_t charUnits = bytes == 4 ? 2 : 1;
        if (units + charUnits > limit || end + bytes > text.size()) break;
        units += charUnits;
        end += bytes;
    }
    return text.substr(0, end);
}

std::string WNShareInputViewController::promptText(size_t length) {
    size_t remaining = length > kTextLimit ? 0 : kTextLimit - length;
    return "还剩" + std::to_string(remaining) + "字";
}

void WNShareInputViewController::viewDidLoad() {
    WNViewController::viewDidLoad();
    initCompose();
}

void WNShareInputViewController::initCompose() {
    navigationItem().setLeftBarButtonItem(nullptr);
    setTitle(kTitle);
    double width = ui::Screen::main().bounds().size.width;

    textView_ = std::make_shared<ui::TextView>(ui::Rect{5, 15, width - 10, 120});
    textView_->layer().setBorderWidth(0.5);
    textView_->layer().setBorderColor(WNUtitiesMethod::colorWithHexColorString("e6e6e6"));
    textView_->layer().setCornerRadius(2);
    textView_->setClipsToBounds(true);
    textView_->setFont(ui::Font::systemFont(15));
    textView_->setTextColor(ui::Color::blackColor());
    textView_->setDelegate(this);
    view()->addSubview(textView_);

    promptLabel_ = std::make_shared<ui::Label>(ui::Rect{20, textView_->frame().maxY() + 10, 200, 20});
    promptLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString("b6b6b6"));
    promptLabel_->setFont(ui::Font::systemFont(12));
    view()->addSubview(promptLabel_);

    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNShareInputViewController>(shared_from_this()));
    auto barButton = [&](const char* title, void (WNShareInputViewController::*action)()) {
        auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 40, 30});
        button->setTitle(title);
        button->addTarget(
            this,
            [weakSelf, action](ui::Control&) {
                if (auto self = weakSelf.lock()) ((*self).*action)();
            },
            ui::ControlEvent::TouchUpInside);
        return std::make_shared<ui::BarButtonItem>(button);
    };
    navigationItem().setRightBarButtonItem(barButton("发送", &WNShareInputViewController::doneButtonTouched));
    navigationItem().setLeftBarButtonItem(barButton("取消", &WNShareInputViewController::cancelButtonTouched));

    textView_->setText(shareContent);
    textView_->setSelectedRange({0, 0});
    promptLabel_->setText(promptText(utf16Length(shareContent)));
    textView_->becomeFirstResponder();
}

void WNShareInputViewController::viewWillAppear(bool animated) {
    WNViewController::viewWillAppear(animated);
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNShareInputViewController>(shared_from_this()));
    notificationToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        kAPPDidReceiveNotification, nullptr, [weakSelf](const foundation::Notification&) {
            if (auto self = weakSelf.lock()) self->dismissViewController(true);
        });
    UIViewControllerWNUtility::wn_tabBarHidden(*this, true, false);
    if (auto* navigation = navigationController()) {
        originalNavState_ = navigation->isNavigationBarHidden();
        navigation->setNavigationBarHidden(false);
    }
    interactivePopGestureEnabled(false);
}

void WNShareInputViewController::viewWillDisappear(bool animated) {
    WNViewController::viewWillDisappear(animated);
    if (notificationToken_) foundation::NotificationCenter::defaultCenter().removeObserver(notificationToken_);
    notificationToken_ = 0;
    interactivePopGestureEnabled(true);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(originalNavState_);
}

bool WNShareInputViewController::textViewShouldChangeText(ui::TextView& textView, ui::TextRange range,
                                                          const std::string& replacement) {
    if (range.length == 1) return true;
    if (replacement == "\n") {
        textView.resignFirstResponder();
        return false;
    }
    return utf16Length(textView.text()) < kTextLimit;
}

void WNShareInputViewController::textViewDidChange(ui::TextView&) {
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNShareInputViewController>(shared_from_this()));
    foundation::dispatchMain([weakSelf] {
        if (auto self = weakSelf.lock()) self->cutToLimit();
    });
}

void WNShareInputViewController::cutToLimit() {
    size_t length = utf16Length(textView_->text());
    if (length > kTextLimit) {
        promptLabel_->setText(promptText(length));
        textView_->setText(prefixWithinUnits(textView_->text(), kTextLimit));
        textView_->setSelectedRange(selectedRange_);
        return;
    }
    if (length == kTextLimit) selectedRange_ = textView_->selectedRange();
    promptLabel_->setText(promptText(length));
}

bool WNShareInputViewController::textViewShouldEndEditing(ui::TextView& textView) { return true; }

void WNShareInputViewController::doneButtonTouched() {
    if (!textView_ || textView_->text().empty()) return;
    textView_->resignFirstResponder();
    shareWebTypeContent(textView_->text());
}

void WNShareInputViewController::shareWebTypeContent(const std::string& text) {
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNShareInputViewController>(shared_from_this()));
    ShareAPIManager::shareContent(text, sdk::SharePlatform::SinaWeibo, "", "", shareUrl, mediaType,
                                  [weakSelf](int state, const sdk::ShareClient::ShareParameters&,
                                             const std::optional<sdk::ShareClient::ShareError>& error) {
                                      // The service answers on its own thread; the page is touched on the main loop only.
                                      long code = error ? error->code : 0;
                                      std::string info;
                                      std::string errorCode;
                                      if (error) {
                                          for (const auto& [key, value] : error->userInfo)
                                              info += key + " = " + value + "; ";
                                          if (auto it = error->userInfo.find("errorCode"); it != error->userInfo.end())
                                              errorCode = it->second;
                                      }
                                      bool hasError = error.has_value();
                                      foundation::dispatchMain([weakSelf, state, hasError, code, info, errorCode] {
                                          if (auto self = weakSelf.lock())
                                              self->handleResult(state, hasError, code, info, errorCode);
                                      });
                                  });
}

void WNShareInputViewController::handleResult(int state, bool hasError, long errorCode, const std::string& errorInfo,
                                              const std::string& errorCodeText) {
    WNViewUtility::wn_hideLoading(view());
    if (state == sdk::ShareClient::kStateFail) {
        if (errorCodeText != kUserCancelledCode && tipBase) tipBase->showMessage("分享失败", 1.0);
        if (hasError)
            WN_LOG_ERROR_TEXT("微博分享失败 error.code:" + std::to_string(errorCode) +
                              ", error.userInfo:" + withoutLineBreaks(errorInfo));
        return;
    }
    if (state != sdk::ShareClient::kStateSuccess) return;
    // Only a share that went through counts as shared to Weibo.
    if (auto user = UserManager::sharedInstance().userInfo()) user->setValue("sinaWeiboShared", true);
    dismissSelfView();
}

void WNShareInputViewController::dismissSelfView() {
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNShareInputViewController>(shared_from_this()));
    auto close = [weakSelf] {
        if (auto self = weakSelf.lock()) self->cancelButtonTouched();
    };
    if (tipBase)
        tipBase->showMessage("分享成功", 1.0, close);
    else
        close();
}

void WNShareInputViewController::cancelButtonTouched() {
    if (textView_) textView_->resignFirstResponder();
    if (dismissBlock) dismissBlock(nullptr);
    if (auto target = delegate.lock()) target->inputViewWillDisappear(*this);
    auto* presented = navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    presented->dismissViewController(true);
}
