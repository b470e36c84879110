/*
 * Drives a profile pane that switches between a signed-in and a signed-out look. viewDidLoad
 * builds the views and then subscribes to login, logout and collection notifications. Those
 * handlers and viewWillAppear end in refreshOrderCount, which recounts the entries, or
 * refreshViews, which reads the sign-in state, fills the views and forces a layout. layoutStyle
 * carries the chosen look from refreshViews to viewDidLayoutSubviews, so it has to be set before
 * the layout runs. Signing out goes through one cleanup method, whether it comes from the confirm
 * dialog or from a notification.
 */
#include "Classes/Mine/WNMineInfoViewController.h"

#include <algorithm>

#include "Classes/Comment/WNReplyDataManager.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Mine/Collection/WNOrderCollectionViewController.h"
#include "Classes/Mine/Controller/Login/WNLoginViewController.h"
#include "Classes/Mine/WNMineOrderButtonView.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "NetworkService/Model/WNCollectState.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BoxBlur.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// Distances in this pane are written as fractions of a 1024 by 768 screen and scaled with these
// two. A width of 210 stays 210 on a 1024-wide screen and becomes about 280 on one 1366 wide.
double screenW() { return ui::Screen::main().bounds().size.width; }
double screenH() { return ui::Screen::main().bounds().size.height; }
const ui::Color kLoginColor = ui::Color::rgb(0, 218, 221);

std::shared_ptr<ui::Image> blurredBackground(const std::shared_ptr<ui::Image>& image) {
    return WNUtitiesMethod::blurryImage(image, WNMineInfoViewController::kBackgroundBlurLevel);
}

// The corner radius and the layout both take the avatar's size from here, so they agree even when
// the image is missing and 80 by 80 is used.
ui::Size headSize() {
    auto head = ui::Image::named("mine_ic_head");
    return head ? head->size() : ui::Size{80, 80};
}

}  // namespace

WNMineInfoViewController::~WNMineInfoViewController() {
    // The tokens collected in addNotificationObserver are handed back here; otherwise the centre
    // would keep the handlers after the pane is gone.
    for (auto token : observers_) foundation::NotificationCenter::defaultCenter().removeObserver(token);
}

bool WNMineInfoViewController::isSignedIn() { return UserManager::sharedInstance().isSignedIn(); }

std::shared_ptr<ui::Image> WNMineInfoViewController::blurredAvatar(const std::shared_ptr<ui::Image>& image) {
    // A missing image and an image without a bitmap both give null, which the caller checks before
    // replacing the background.
    auto bitmap = image ? image->bitmap() : nullptr;
    if (!bitmap) return nullptr;
    // The radius becomes an odd box width, one centre pixel plus the radius on both sides; a
    // radius of 10 would give 21. The original scale is passed on so that the result keeps its
    // size in points. No member is touched, which lets this run on a background queue.
    return ui::Image::fromBitmap(ui::BoxBlur::apply(*bitmap, 2 * kAvatarBlurRadius + 1), image->scale());
}

void WNMineInfoViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The views come first, because the notification handlers registered next update them.
    loadBaseView();
    addNotificationObserver();
}

void WNMineInfoViewController::loadBaseView() {
    ui::Rect bounds = view()->bounds();
    // The order of the addSubview calls is the stacking order: the blurred picture at the back,
    // the dark veil over it, then the avatar, labels and buttons.
    backgroundView = std::make_shared<ui::ImageView>(bounds);
    backgroundView->setBackgroundColor(ui::Color::clearColor());
    backgroundView->setClipsToBounds(true);
    backgroundView->setContentMode(ui::ContentMode::ScaleAspectFill);
    backgroundView->setImage(blurredBackground(ui::Image::named("mine_image_bg")));
    view()->addSubview(backgroundView);

    transparentView = std::make_shared<ui::View>(bounds);
    transparentView->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.2));
    transparentView->setClipsToBounds(true);
    view()->addSubview(transparentView);

    headPicture = std::make_shared<ui::ImageView>();
    headPicture->setClipsToBounds(true);
    headPicture->setUserInteractionEnabled(true);
    headPicture->setImage(ui::Image::named("mine_ic_head"));
    headPicture->setContentMode(ui::ContentMode::ScaleToFill);
    // Half the height as radius turns a square avatar into a circle, 40 for an 80-point image. It
    // relies on setClipsToBounds above to cut the corners off.
    headPicture->layer().setCornerRadius(headSize().height / 2);
    view()->addSubview(headPicture);

    nameLabel = std::make_shared<ui::Label>();
    nameLabel->setFont(ui::Font::systemFont(14));
    nameLabel->setTextAlignment(ui::TextAlignment::Center);
    nameLabel->setTextColor(ui::Color::whiteColor());
    nameLabel->layer().setShadowOffset({1, 1});
    nameLabel->layer().setShadowRadius(1);
    nameLabel->layer().setShadowOpacity(0.2);
    nameLabel->setClipsToBounds(true);
    view()->addSubview(nameLabel);

    loginButton = std::make_shared<ui::Button>();
    loginButton->layer().setMasksToBounds(true);
    loginButton->layer().setCornerRadius(4);
    loginButton->setTitle("登录");
    loginButton->titleLabel()->setFont(ui::Font::systemFont(15));
    loginButton->setTitleColor(ui::Color::whiteColor());
    loginButton->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Highlighted);
    loginButton->setBackgroundColor(kLoginColor);
    // The darker shade lasts while the button is pressed; loginButtonClick puts kLoginColor back.
    loginButton->addTarget(
        this, [](ui::Control& button) { button.setBackgroundColor(ui::Color::rgb(0, 207, 209)); },
        ui::ControlEvent::TouchDown);
    loginButton->addTarget(
        this, [this](ui::Control&) { loginButtonClick(); }, ui::ControlEvent::TouchUpInside);
    view()->addSubview(loginButton);

    logoutButton = std::make_shared<ui::Button>();
    logoutButton->setTitle("退出登录");
    logoutButton->titleLabel()->setFont(ui::Font::systemFont(14));
    logoutButton->setTitleColor(ui::Color::rgb(255, 255, 255, 0.6));
    logoutButton->addTarget(
        this, [this](ui::Control&) { logoutButtonClick(); }, ui::ControlEvent::TouchUpInside);
    logoutButton->sizeToFit();
    view()->addSubview(logoutButton);

    // This size is provisional, as both layout methods later stretch the view to the full width.
    // It must exist before refreshOrderCount, which returns early without it.
    orderButton =
        std::make_shared<WNMineOrderButtonView>(ui::Rect{0, 0, screenW() * 210 / 1024, screenH() * 162 / 768 + 1.5});
    view()->addSubview(orderButton);
    refreshOrderCount();
    refreshViews();
}

void WNMineInfoViewController::addNotificationObserver() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    // Builds a notification callback from a member function. The callback holds the pane weakly,
    // so registering does not keep it alive, and a notification that arrives after it is gone does
    // nothing.
    auto handler = [weak](void (WNMineInfoViewController::*step)()) {
        return [weak, step](const foundation::Notification&) {
            if (auto self = std::static_pointer_cast<WNMineInfoViewController>(weak.lock())) ((*self).*step)();
        };
    };
    observers_.push_back(center.addObserver(UserManager::kUserNotificationLogin, nullptr,
                                            handler(&WNMineInfoViewController::refreshViews)));
    // A logout announced elsewhere runs the same cleanup as the confirm button in this pane.
    observers_.push_back(center.addObserver(kUserNotificationLogout, nullptr,
                                            handler(&WNMineInfoViewController::notificationOfAlreadyLogout)));
    observers_.push_back(
        center.addObserver(kEditOrderAndCollect, nullptr, handler(&WNMineInfoViewController::refreshOrderCount)));
    // The pages post their edit as soon as the flag changes, before the store
    // has kept it; a save that fails then gives the flag back, and only the
    // end of the save tells.
    observers_.push_back(center.addObserver(WNCollectState::kSaveEndedNotification, nullptr,
                                            handler(&WNMineInfoViewController::refreshOrderCount)));
}

void WNMineInfoViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Counts and sign-in state may have changed while another page was in front, so both are read
    // again on each appearance.
    refreshOrderCount();
    refreshViews();
}

void WNMineInfoViewController::refreshOrderCount() {
    // Can be called before the views are loaded, in which case there is nothing to update yet.
    if (!orderButton) return;
    // Everything My favourites lists: news, albums and topics.
    auto favourites =
        News::subscribedNews().size() + News::subscribedAlbums().size() + TopicDetail::subscribedTopics().size();
    // The counts are queried afresh instead of being adjusted up or down, so a flag that was given
    // back after a failed save is corrected by the next call. Four news, two albums and one topic
    // give 7.
    orderButton->buttonTittleChangeWithOrder(static_cast<int64_t>(WNOrderCollectionViewController::reservationCount()),
                                             static_cast<int64_t>(favourites));
}

void WNMineInfoViewController::refreshViews() {
    if (!isViewLoaded()) return;
    if (isSignedIn()) {
        // Set before the layout at the end of this method, which uses it to choose between
        // layoutForLogin and layoutForLogout.
        layoutStyle = 1;
        headPicture->layer().setBorderWidth(2);
        headPicture->layer().setBorderColor(ui::Color::whiteColor());
        loginToChangeHeaderPicture();
        auto user = UserManager::sharedInstance().userInfo();
        auto nick = user->text("nickName");
        auto email = user->text("email");
        // The nickname comes first, then the email address, then the fixed placeholder.
        nameLabel->setText(nick ? *nick : email ? *email : kNoNameText);
        nameLabel->setHidden(false);
        double fitted = nameLabel->sizeThatFits({0, 0}).width;
        double longest = WNUtitiesMethod::sizeForString(kLongestNameSample, ui::Font::systemFont(14), {0, 0}).width;
        // Caps the name at the width of a sample string in the same font. If the name needs 180
        // points and the sample 120, the label gets 120. layoutForLogin reads the result to centre
        // the label.
        nameLabelWidth = std::min(fitted, longest);
        logoutButton->setHidden(false);
        loginButton->setHidden(true);
    } else {
        // The signed-out branch undoes what a login left behind: the blurred avatar in the
        // background, the avatar itself and its border. The border keeps its width and is hidden
        // by a clear colour.
        backgroundView->setImage(blurredBackground(ui::Image::named("mine_image_bg")));
        layoutStyle = 0;
        headPicture->layer().setBorderColor(ui::Color::clearColor());
        headPicture->setImage(ui::Image::named("mine_ic_head"));
        loginButton->setHidden(false);
        logoutButton->setHidden(true);
        nameLabel->setHidden(true);
    }
    // Marking the layout as needed makes layoutIfNeeded run viewDidLayoutSubviews at once, so the
    // new style does not wait for the next pass.
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

// The avatar, and behind everything a strongly blurred copy of it. The first
// blur runs off the main loop; the pane may be gone by the time it is done.
void WNMineInfoViewController::loginToChangeHeaderPicture() {
    auto user = UserManager::sharedInstance().userInfo();
    // Without a user or an avatar the address is empty, and the default head picture is passed as
    // the placeholder.
    std::string url = user ? user->text("avatar").value_or("") : "";
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    UIImageViewWNWebCache::wn_setImageWithURL(
        headPicture, url, ui::Image::named("mine_ic_head"),
        [weak](const std::shared_ptr<ui::Image>& image, const std::string&, auto, const std::string&) {
            // With no image the current background stays.
            if (!image) return;
            foundation::DispatchQueue::global().async([weak, image] {
                auto blurred = blurredAvatar(image);
                // Views are changed on the main queue. The weak pointer is locked there, just
                // before use, and the second blur, in blurredBackground, also runs there.
                foundation::dispatchMain([weak, blurred] {
                    auto self = std::static_pointer_cast<WNMineInfoViewController>(weak.lock());
                    if (self && blurred) self->backgroundView->setImage(blurredBackground(blurred));
                });
            });
        });
}

void WNMineInfoViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // A layout pass can come before loadBaseView has created the views.
    if (!headPicture) return;
    ui::Rect bounds = view()->bounds();
    backgroundView->setFrame(bounds);
    transparentView->setFrame(bounds);
    ui::Size head = headSize();
    // The avatar is placed first because both layout methods stack their views below its bottom
    // edge. On a 768-high screen its top is 73 - 20 = 53, so an 80-point avatar ends at 133.
    headPicture->setFrame({(bounds.size.width - head.width) / 2, screenH() * 73 / 768 - 20, head.width, head.height});
    double headBottom = headPicture->frame().origin.y + head.height;
    if (layoutStyle == 1)
        layoutForLogin();
    else
        layoutForLogout();
    (void)headBottom;
}

void WNMineInfoViewController::layoutForLogout() {
    ui::Rect bounds = view()->bounds();
    double headBottom = headPicture->frame().origin.y + headPicture->frame().size.height;
    double width = screenW() * 105 / 1024, height = screenH() * 36 / 768;
    // Continues that example on a 1024 by 768 screen: the button is 105 by 36 at y 133 + 17 = 150,
    // and the menu starts at 150 + 36 + 54 = 240. The gap above the button scales with the
    // screen's width, the other vertical distances with its height.
    loginButton->setFrame({(bounds.size.width - width) / 2, headBottom + screenW() * 17 / 1024, width, height});
    double menuY = loginButton->frame().origin.y + height + screenH() * 54 / 768;
    orderButton->setFrame({0, menuY, bounds.size.width, screenH() * 162 / 768 + 1.5});
}

void WNMineInfoViewController::layoutForLogin() {
    ui::Rect bounds = view()->bounds();
    double headBottom = headPicture->frame().origin.y + headPicture->frame().size.height;
    double nameHeight = nameLabel->sizeThatFits({0, 0}).height;
    // Uses nameLabelWidth from refreshViews, so that must have run for the current user. With the
    // avatar ending at 133 and a name 17 high, the name sits at 151 and the logout button at 151 +
    // 17 + 17 = 185.
    nameLabel->setFrame(
        {(bounds.size.width - nameLabelWidth) / 2, headBottom + screenH() * 18 / 768, nameLabelWidth, nameHeight});
    ui::Size logout = logoutButton->sizeThatFits({0, 0});
    double logoutY = nameLabel->frame().origin.y + nameHeight + screenH() * 17 / 768;
    logoutButton->setFrame({(bounds.size.width - logout.width) / 2, logoutY, logout.width, logout.height});
    // A logout button 29 high in that example puts the menu at 185 + 29 + 86 = 300, lower than in
    // the signed-out layout.
    double menuY = logoutY + logout.height + screenH() * 86 / 768;
    orderButton->setFrame({0, menuY, bounds.size.width, screenH() * 162 / 768 + 1.5});
}

void WNMineInfoViewController::loginButtonClick() {
    // The colour is restored before the sign-in check, so the early return does not leave the
    // button in its pressed shade.
    loginButton->setBackgroundColor(kLoginColor);
    if (isSignedIn()) return;
    WNAnalyticsService::appPrepareSignIn();
    WNLoginViewController::presentOver(*this);
}

void WNMineInfoViewController::logoutButtonClick() {
    if (!isSignedIn()) return;
    auto alert = std::make_shared<ui::AlertView>("退出", "你确定要进行退出操作吗?", this, "取消",
                                                 std::vector<std::string>{"确定"});
    // The answer arrives later in alertViewClickedButton, which uses the tag to tell this dialog
    // from others.
    alert->setTag(kLogoutAlertTag);
    alert->show();
}

void WNMineInfoViewController::alertViewClickedButton(ui::AlertView& alert, int buttonIndex) {
    // Index 1 is the confirm button; any other answer leaves the user signed in.
    if (alert.tag() != kLogoutAlertTag || buttonIndex != 1) return;
    WNAnalyticsService::appSignOut();
    notificationOfAlreadyLogout();
}

void WNMineInfoViewController::notificationOfAlreadyLogout() {
    UserManager::sharedInstance().clearUserInfo();
    WNReplyDataManager::instance().logout();
    QMMediaPlayerInfrastructureContext::setSignedInUser("", "");
    QMMediaPlayerConfiguration::resetLiveStream();
    // Comes last because it reads the sign-in state, which the user manager has to have cleared by
    // then for the signed-out look to be chosen.
    refreshViews();
}
