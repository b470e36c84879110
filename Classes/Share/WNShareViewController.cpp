#include "Classes/Share/WNShareViewController.h"

#include <nlohmann/json.hpp>

#include "Classes/AppState/WNAppState.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNServiceKeys.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Share/ShareAPIManager.h"
#include "Classes/Share/WNShareInputViewController.h"
#include "Classes/Share/WNShareItem.h"
#include "NetworkService/API/WNShareInfoAPI.h"
#include "NetworkService/Helpers/WNText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/net/AnswerLimits.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResult.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

struct Target {
    int tag;
    unsigned platformType;
    const char* channel;
    const char* title;
    const char* image;
};

constexpr Target kTargets[] = {
    {WNShareViewController::kSinaWeiboTag, sdk::SharePlatform::SinaWeibo, "sina", "新浪微博", "miniplayer_image_weibo"},
    {WNShareViewController::kWeChatSessionTag, sdk::SharePlatform::WechatSession, "weixin", "微信好友",
     "miniplayer_image_wechat"},
    {WNShareViewController::kWeChatTimelineTag, sdk::SharePlatform::WechatTimeline, "weixin_timeline", "朋友圈",
     "miniplayer_image_pengyouquan"},
};

const Target* targetForTag(int tag) {
    for (const auto& target : kTargets)
        if (target.tag == tag) return &target;
    return nullptr;
}

double scaled(double n) { return ui::Screen::main().bounds().size.width * n / 1024; }

std::string textOf(const nlohmann::json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

}  // namespace

WNShareViewController::WNShareViewController() {
    setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
    setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
}

WNShareViewController::~WNShareViewController() {
    if (notificationToken_) foundation::NotificationCenter::defaultCenter().removeObserver(notificationToken_);
}

std::string WNShareViewController::landingPageUrl() {
    std::string host = WNServiceKeys::value(WNServiceKeys::kWeiboRedirectUri);
    if (host.empty()) host = "http://127.0.0.1";
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host + "/app";
}

void WNShareViewController::setDelegate(const std::shared_ptr<WNShareViewControllerDelegate>& opener) {
    delegate_ = opener;
    defaultViewController_ = std::dynamic_pointer_cast<ui::ViewController>(opener);
}

const std::shared_ptr<WNShareInfoAPI>& WNShareViewController::shareInfoManager() {
    if (!shareInfoManager_) {
        shareInfoManager_ = WNRequest::createRequestWithDelegate<WNShareInfoAPI>(
            std::dynamic_pointer_cast<RequestCallBackDelegate>(shared_from_this()));
    }
    return shareInfoManager_;
}

void WNShareViewController::setShareContentId(const std::string& identifier) {
    if (identifier == shareContentId_) return;
    shareContentId_ = identifier;
    shareTitle_.clear();
    shareDesc_.clear();
    sharePic_.clear();
    shareUrl_.clear();
    shareInfoManager()->shareId = shareContentId_;
    shareInfoManager()->shareType = shareInfoType_;
    loadData();
}

void WNShareViewController::loadData() { shareInfoManager()->start(); }

void WNShareViewController::useFallbackTexts() {
    shareTitle_ = kFallbackTitle;
    shareDesc_ = kFallbackDesc;
    shareUrl_ = landingPageUrl();
}

void WNShareViewController::requestCallbackSuccess(WNRequest& request) {
    if (isViewLoaded()) WNViewUtility::wn_hideLoading(view());
    if (request.responseModel().empty()) return;
    if (const auto* row = std::any_cast<nlohmann::json>(&request.responseModel().front())) {
        shareTitle_ = textOf(*row, "title");
        shareDesc_ = textOf(*row, "desc");
        sharePic_ = textOf(*row, "pic");
        shareUrl_ = textOf(*row, "url");
    }
    if (shareTitle_.empty() || shareDesc_.empty() || shareUrl_.empty()) useFallbackTexts();
}

void WNShareViewController::requestCallbackFailure(WNRequest&) {
    if (isViewLoaded()) WNViewUtility::wn_hideLoading(view());
    useFallbackTexts();
    sharePic_.clear();
}

void WNShareViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::clearColor());
    auto bounds = view()->bounds();

    maskView_ = std::make_shared<ui::View>(bounds);
    maskView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#000000", 0.75));
    maskView_->setAlpha(0);
    view()->addSubview(maskView_);

    ui::Size size{scaled(350), scaled(265)};
    platformView_ = std::make_shared<ui::View>(ui::Rect{
        (bounds.size.width - size.width) / 2, (bounds.size.height - size.height) / 2, size.width, size.height});
    platformView_->setBackgroundColor(ui::Color::whiteColor());
    platformView_->setClipsToBounds(true);
    platformView_->layer().setCornerRadius(8);
    platformView_->setHidden(true);
    view()->addSubview(platformView_);

    tittleLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, size.width, scaled(61)});
    tittleLabel_->setText("分享至");
    tittleLabel_->setFont(ui::Font::systemFont(18));
    tittleLabel_->setTextAlignment(ui::TextAlignment::Center);
    tittleLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#ffffff"));
    tittleLabel_->setBackgroundColor(ui::Color::rgb(37, 100, 148));
    platformView_->addSubview(tittleLabel_);

    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNShareViewController>(shared_from_this()));
    auto closeButton = std::make_shared<ui::Button>(ui::Rect{size.width - scaled(61), 0, scaled(61), scaled(61)});
    closeButton->setImage(ui::Image::named("login_ic_close"));
    closeButton->setImage(ui::Image::named("login_ic_close_press"), ui::ControlState::Highlighted);
    closeButton->addTarget(
        this,
        [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock()) self->cancelAction();
        },
        ui::ControlEvent::TouchUpInside);
    platformView_->addSubview(closeButton);

    double centreY = size.height / 2 + scaled(30.75);
    double centreX = size.width / 2;
    double xs[] = {centreX - 35 - scaled(37.5) - 70, centreX - 35, centreX + 35 + scaled(37.5)};
    std::shared_ptr<WNShareItem>* items[] = {&sinaWeiboButton_, &weChatSessionButton_, &weChatTimelineButton_};
    for (size_t i = 0; i < 3; ++i) {
        auto item = std::make_shared<WNShareItem>(ui::Rect{xs[i], centreY - 50, 70, 100});
        item->updateImage(kTargets[i].image, kTargets[i].title);
        item->shareItem->setTag(kTargets[i].tag);
        int tag = kTargets[i].tag;
        item->shareItem->addTarget(
            this,
            [weakSelf, tag](ui::Control&) {
                if (auto self = weakSelf.lock()) self->shareItemAction(tag);
            },
            ui::ControlEvent::TouchUpInside);
        platformView_->addSubview(item);
        *items[i] = item;
    }
    updateShareItemEnable();
    shareInfoManager()->shareId = shareContentId_;
    shareInfoManager()->shareType = shareInfoType_;

    notificationToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        kAPPDidReceiveNotification, nullptr, [weakSelf](const foundation::Notification&) {
            if (auto self = weakSelf.lock()) self->hideAnimation();
        });
}

void WNShareViewController::updateShareItemEnable() {
    if (ShareAPIManager::isWeixinClientInstalled()) return;
    for (auto* item : {&weChatSessionButton_, &weChatTimelineButton_}) {
        (*item)->shareItem->setEnabled(false);
        (*item)->titleLabel->setTextColor(WNUtitiesMethod::colorWithHexColorString("#333333", 0.5));
    }
}

void WNShareViewController::viewWillAppear(bool animated) {
    WNBaseViewController::viewWillAppear(animated);
    view()->setBackgroundColor(ui::Color::clearColor());
    platformView_->setHidden(true);
}

void WNShareViewController::viewDidAppear(bool animated) {
    WNBaseViewController::viewDidAppear(animated);
    updateShareItemEnable();
    isShareShow_ = true;
    platformView_->setHidden(false);
    platformView_->setTransform(ui::AffineTransform::makeScale(0.1, 0.1));
    ui::View::animate(0.5, [this] { maskView_->setAlpha(1); });
    ui::View::animateWithSpring(0.9, 0, 0.6, 4.0, 0, [this] {
        platformView_->setAlpha(1);
        platformView_->setTransform(ui::AffineTransform::identity());
    });
}

void WNShareViewController::hideAnimation() {
    isShareShow_ = false;
    if (!isViewLoaded()) return;
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNShareViewController>(shared_from_this()));
    ui::View::animate(0.5, [this] { maskView_->setAlpha(0); });
    ui::View::animateWithSpring(
        0.5, 0, 1.0, 4.0, 0,
        [this] {
            platformView_->setTransform(ui::AffineTransform::makeScale(0.1, 0.1));
            platformView_->setAlpha(0);
        },
        [weakSelf](bool) {
            auto self = weakSelf.lock();
            if (!self) return;
            self->platformView_->setHidden(true);
            self->dismissViewController(false);
        });
}

void WNShareViewController::finishSharing() {
    auto target = openerDelegate();
    hideAnimation();
    if (!isViewLoaded()) dismissViewController(true);
    if (target) target->sharePlatformComplete();
}

void WNShareViewController::cancelAction() { finishSharing(); }

void WNShareViewController::inputViewWillDisappear(WNShareInputViewController&) {
    finishSharing();
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNShareViewController>(shared_from_this()));
    foundation::dispatchAfter(0.005, [weakSelf] {
        if (auto self = weakSelf.lock()) self->isInputShow_ = false;
    });
}

void WNShareViewController::shareItemAction(int tag) {
    auto appState = WNAppState::shared();
    if (appState && !appState->isNetworkReachable()) {
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
        return;
    }
    const Target* target = targetForTag(tag);
    if (!target) return;
    shareType_ = target->platformType;
    shareChannel_ = target->channel;
    if (auto opener = openerDelegate()) opener->sharePlatformDidSelectedItem(shareType_);
    if (shareInfoType_ == 7) {
        shareTitle_ = parentViewTitle_;
        mediaType_ = kMediaTypeWebPage;
        shareDesc_ = kFallbackDesc;
    }
    shareAction();
}

void WNShareViewController::shareAction() {
    if (shareUrl_.empty()) {
        useFallbackTexts();
        sharePic_.clear();
    }
    if (shareType_ == sdk::SharePlatform::SinaWeibo) {
        presentCompose();
        return;
    }
    shareAPPClientContent(shareChannel_);
}

void WNShareViewController::presentCompose() {
    isInputShow_ = true;
    auto compose = std::make_shared<WNShareInputViewController>();
    compose->shareContent = "[" + shareDesc_ + "]" + shareTitle_ + "  " + shareUrl_;
    compose->shareUrl = shareUrl_;
    compose->mediaType = mediaType_;
    compose->delegate = std::dynamic_pointer_cast<WNShareInputViewControllerDelegate>(shared_from_this());
    compose->dismissBlock = [](const void*) {};
    presentViewController(std::make_shared<ui::NavigationController>(compose), true);
}

std::string WNShareViewController::logoPictureData() {
    auto logo = ui::Image::named(kLogoImageName);
    if (!logo) return {};
    return logo->pngData();
}

std::string WNShareViewController::sharePictureData(const std::string& pictureData) {
    std::string data = pictureData;
    if (data.size() > kPictureRedrawBytes) data = WNUtitiesMethod::dataWithImage(ui::Image::fromData(data), {100, 100});
    if (data.empty() || !ui::Image::fromData(data)) return logoPictureData();
    return data;
}

void WNShareViewController::shareAPPClientContent(const std::string&) {
    mediaType_ = kMediaTypeWebPage;
    if ((shareInfoType_ == 1 || shareInfoType_ == 2) && shareUrl_ != landingPageUrl()) mediaType_ = kMediaTypeVideo;
    if (sharePic_.empty()) {
        sendContent(logoPictureData());
        return;
    }
    // The picture comes off the main loop, bounded in size and time; the
    // share goes out once it is in (or has failed).
    if (!pictureSession_) {
        pictureSession_ = std::make_unique<net::HttpSession>();
        pictureSession_->setResponseSerializer(net::HttpResponseSerializer::data());
    }
    net::HttpRequest request;
    request.url = sharePic_;
    request.timeoutInterval = kPictureTimeout;
    request.maxBodyBytes = net::AnswerLimits::kPicture;
    if (isViewLoaded()) WNViewUtility::wn_showLoading(view());
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNShareViewController>(shared_from_this()));
    pictureSession_->dataTask(request, [weakSelf](const net::HttpTaskPtr&, const net::HttpResult& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        self->sendContent(result.ok() ? sharePictureData(result.response.body) : logoPictureData());
    });
}

void WNShareViewController::sendContent(const std::string& picture) {
    std::string title = shareTitle_;
    std::string text = shareDesc_;
    if (shareType_ == sdk::SharePlatform::WechatTimeline) title = text = "[" + shareDesc_ + "]" + shareTitle_;
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNShareViewController>(shared_from_this()));
    ShareAPIManager::shareContent(text, shareType_, title, picture, shareUrl_, mediaType_,
                                  [weakSelf](int state, const sdk::ShareClient::ShareParameters&,
                                             const std::optional<sdk::ShareClient::ShareError>& error) {
                                      std::string info;
                                      if (error)
                                          for (const auto& [key, value] : error->userInfo)
                                              info += key + " = " + value + "; ";
                                      bool hasError = error.has_value();
                                      long code = error ? error->code : 0;
                                      // The service answers on its own thread; the panel changes on the main loop only.
                                      foundation::dispatchMain([weakSelf, state, hasError, code, info] {
                                          if (auto self = weakSelf.lock())
                                              self->handleResult(state, hasError, code, info);
                                      });
                                  });
}

void WNShareViewController::handleResult(int state, bool hasError, long errorCode, const std::string& errorInfo) {
    if (isViewLoaded()) WNViewUtility::wn_hideLoading(view());
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNShareViewController>(shared_from_this()));
    auto completion = [weakSelf] {
        if (auto self = weakSelf.lock()) self->shareCompletionHandler();
    };
    auto showTip = [this, &completion](const char* text) {
        if (tipBase)
            tipBase->showMessage(text, 1.0, completion);
        else
            completion();
    };
    if (state == sdk::ShareClient::kStateSuccess) {
        showTip(kSuccessTip);
        return;
    }
    if (state != sdk::ShareClient::kStateFail && !hasError) {
        completion();
        return;
    }
    if (hasError)
        WN_LOG_ERROR_TEXT("第三方分享失败 error.code:" + std::to_string(errorCode) +
                          ", error.userInfo:" + withoutLineBreaks(errorInfo));
    showTip(kFailureTip);
}

void WNShareViewController::shareCompletionHandler() { finishSharing(); }
