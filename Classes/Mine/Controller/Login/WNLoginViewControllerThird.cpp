// The login sheet's external-account row: WeChat, Weibo and QQ.
#include <cmath>

#include "Classes/AppState/WNAppState.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNServiceKeys.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Mine/Controller/Login/WNLoginViewController.h"
#include "Classes/Share/ShareAPIManager.h"
#include "NetworkService/API/WNThirdLoginAPI.h"
#include "NetworkService/Helpers/WNText.h"
#include "analytics/AppAnalyticsDispatcher.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/sdk/ShareClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

struct Platform {
    int tag;
    int clientPlatform;
    const char* provider;
    // The service key whose value the user host knows the application by.
    const char* appKeyName;
    // Where the platform's user record keeps the picture; none: its icon.
    const char* avatarKey;
    const char* image;
    const char* pressedImage;
};

constexpr Platform kPlatforms[] = {
    {WNLoginViewController::kWeixinButtonTag, sdk::SharePlatform::Wechat, "weixin", WNServiceKeys::kWechatAppSecret,
     nullptr, "login_ic_wechat_normal", "login_ic_wechat_press"},
    {WNLoginViewController::kSinaWeiboButtonTag, sdk::SharePlatform::SinaWeibo, "sina", WNServiceKeys::kWeiboAppKey,
     "avatar_hd", "login_ic_weibo_normal", "login_ic_weibo_press"},
    {WNLoginViewController::kQQButtonTag, sdk::SharePlatform::QQ, "qq", WNServiceKeys::kQQAppId, "figureurl_qq_2",
     "login_ic_qq_normal", "login_ic_qq_press"},
};

const Platform* platformWithTag(int tag) {
    for (const auto& platform : kPlatforms)
        if (platform.tag == tag) return &platform;
    return nullptr;
}

const Platform* platformWithNumber(int number) {
    for (const auto& platform : kPlatforms)
        if (platform.clientPlatform == number) return &platform;
    return nullptr;
}

bool thirdLoginReachable() {
    auto appState = WNAppState::shared();
    return !appState || appState->isNetworkReachable();
}

double rowWide(double n) { return ui::Screen::main().bounds().size.width * n / 1024; }
double rowHigh(double n) { return ui::Screen::main().bounds().size.height * n / 768; }

// The x of each shown button, left to right, given which apps are installed.
std::vector<double> buttonPositions(bool weixin, bool qq, double mainWidth, double margin, double iconWidth) {
    double gap = std::trunc((mainWidth - 2 * margin - 3 * iconWidth) / 2);
    double pairGap = gap + 10;
    double pairStart = (mainWidth - (2 * iconWidth + pairGap)) / 2;
    if (weixin && qq) return {margin, margin + iconWidth + gap, margin + 2 * iconWidth + 2 * gap};
    if (weixin || qq) return {pairStart, pairStart + iconWidth + pairGap};
    return {(mainWidth - iconWidth) / 2};
}

}  // namespace

void WNLoginViewController::buildThirdLoginRow() {
    double mainWidth = mainView_->bounds().size.width;
    double m = rowWide(55);
    auto caption = std::make_shared<ui::Label>();
    caption->setText("合作方登录");
    caption->setTextColor(WNUtitiesMethod::colorWithHexColorString("#999999"));
    caption->setFont(ui::Font::systemFont(12));
    caption->sizeToFit();
    ui::Size captionSize = caption->frame().size;
    double loginBottom = loginButton_->frame().origin.y + loginButton_->frame().size.height;
    caption->setFrame({(mainWidth - captionSize.width) / 2, loginBottom + std::trunc(rowHigh(33)), captionSize.width,
                       captionSize.height});
    mainView_->addSubview(caption);

    const ui::Rect& captionFrame = caption->frame();
    double lineWidth = (mainWidth - 2 * m - captionSize.width) / 2 - rowWide(8);
    double lineY = captionFrame.origin.y + (captionSize.height - 0.5) / 2;
    for (double x : {m, captionFrame.origin.x + captionSize.width + rowWide(8)}) {
        auto line = std::make_shared<ui::View>(ui::Rect{x, lineY, lineWidth, 0.5});
        line->setBackgroundColor(ui::Color::rgb(210, 210, 210));
        mainView_->addSubview(line);
    }

    auto icon = ui::Image::named("login_ic_qq_normal");
    ui::Size iconSize = icon ? icon->size() : ui::Size{44, 44};
    double y = captionFrame.origin.y + captionSize.height + rowHigh(26);
    bool weixin = ShareAPIManager::isWeixinClientInstalled();
    bool qq = ShareAPIManager::isQQClientInstalled();
    auto positions = buttonPositions(weixin, qq, mainWidth, m, iconSize.width);
    std::shared_ptr<ui::Button>* buttons[] = {&weixinButton_, &sinaWeiboButton_, &qqButton_};
    bool shown[] = {weixin, true, qq};
    auto weakSelf = weakAs<WNLoginViewController>();
    size_t next = 0;
    for (size_t i = 0; i < 3; ++i) {
        const Platform& platform = kPlatforms[i];
        auto button = std::make_shared<ui::Button>(ui::Rect{0, y, iconSize.width, iconSize.height});
        button->setImage(ui::Image::named(platform.image));
        button->setImage(ui::Image::named(platform.pressedImage), ui::ControlState::Highlighted);
        button->setTag(platform.tag);
        button->setHidden(!shown[i]);
        if (shown[i]) button->setFrame({positions[next++], y, iconSize.width, iconSize.height});
        int tag = platform.tag;
        button->addTarget(
            this,
            [weakSelf, tag](ui::Control&) {
                if (auto self = weakSelf.lock()) self->thirdLoginAction(tag);
            },
            ui::ControlEvent::TouchUpInside);
        mainView_->addSubview(button);
        *buttons[i] = button;
    }
}

void WNLoginViewController::thirdLoginAction(int tag) {
    if (!thirdLoginReachable()) {
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
        return;
    }
    if (const Platform* platform = platformWithTag(tag)) startThirdLogin(platform->clientPlatform);
}

void WNLoginViewController::startThirdLogin(int platformNumber) {
    if (!thirdLoginReachable()) {
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
        return;
    }
    WNViewUtility::wn_showLoading(view());
    auto weakSelf = weakAs<WNLoginViewController>();
    const Platform* platform = platformWithNumber(platformNumber);
    sdk::ShareClient::shared().loginWithPlatform(
        platformNumber,
        [weakSelf, platform](const sdk::ShareClient::ExternalUser& user,
                             const sdk::ShareClient::AssociateHandler& associate) {
            if (associate) associate(user.uid, user, user);
            auto self = weakSelf.lock();
            if (!self || !platform) return;
            std::string avatar = user.icon;
            if (platform->avatarKey) {
                auto found = user.rawData.find(platform->avatarKey);
                avatar = found != user.rawData.end() ? found->second : std::string();
            }
            self->thirdUserSynced(platform->clientPlatform, user.uid, user.nickname, avatar, user.credentialToken);
        },
        [weakSelf](int state, const sdk::ShareClient::ExternalUser&,
                   const std::optional<sdk::ShareClient::ShareError>& error) {
            std::string info;
            if (error)
                for (const auto& [key, value] : error->userInfo) info += key + " = " + value + "; ";
            bool hasError = error.has_value();
            long code = error ? error->code : 0;
            if (auto self = weakSelf.lock()) self->thirdLoginEnded(state, hasError, code, info);
        });
}

void WNLoginViewController::thirdUserSynced(int platformNumber, const std::string& uid, const std::string& nickName,
                                            const std::string& avatar, const std::string& token) {
    const Platform* platform = platformWithNumber(platformNumber);
    if (!platform) return;
    thirdAccount_.avatar = avatar;
    thirdAccount_.uid = uid;
    thirdAccount_.token = token;
    thirdAccount_.nickName = nickName;
    AppAnalyticsDispatcher::signinEventViaChannel(platform->provider);
    auto& request = *thirdLoginManager();
    request.accessToken = thirdAccount_.token;
    request.provider = platform->provider;
    request.openid = thirdAccount_.uid;
    request.appkey = WNServiceKeys::value(platform->appKeyName);
    request.startPost();
}

void WNLoginViewController::thirdLoginEnded(int state, bool hasError, long errorCode, const std::string& errorInfo) {
    auto weakSelf = weakAs<WNLoginViewController>();
    // Also on success: the user host's answer then has its own indicator work.
    foundation::dispatchMain([weakSelf] {
        if (auto self = weakSelf.lock()) WNViewUtility::wn_hideLoading(self->view());
    });
    if (hasError)
        WN_LOG_ERROR_TEXT("第三方登录失败 error.code:" + std::to_string(errorCode) +
                          ", error.userInfo:" + withoutLineBreaks(errorInfo));
    bool failed = state == sdk::ShareClient::kStateFail;
    if (failed) {
        if (thirdLoginReachable())
            WNAlertMethod::sharedAlertManager().postProgressHudWithMessage(kThirdFailureMessage);
        else
            WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
    }
    // A platform that let the user in is no failed sign-in.
    if (failed || hasError) WNAnalyticsService::appSignInFailed();
}
