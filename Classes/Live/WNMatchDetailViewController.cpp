#include "Classes/Live/WNMatchDetailViewController.h"

#include <nlohmann/json.hpp>

#include "Classes/AppState/WNAppState.h"
#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Base/WNNaviButton.h"
#include "Classes/Chat/API/WNChatHistoryRequest.h"
#include "Classes/Chat/WNChatViewController.h"
#include "Classes/Data/WNSquadsFootballViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "Classes/Live/WNLiveActionViewController.h"
#include "Classes/Live/WNLiveDViewControllerDelegate.h"
#include "Classes/Live/WNLiveDetailNullView.h"
#include "Classes/Live/WNLiveHeaderItem.h"
#include "Classes/Live/WNLivePlayerNullView.h"
#include "Classes/Live/WNLiveTextViewController.h"
#include "Classes/Live/WNLiveUpDownViewController.h"
#include "Classes/News/WNRelatedNewsController.h"
#include "NetworkService/API/WNMatchAPI.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

namespace {

double screenWidth() { return ui::Screen::main().size().width; }
double screenHeight() { return ui::Screen::main().size().height; }

// The picture of the match at the size key, "" without one.
std::string matchImage(const Match* match) {
    if (!match) return {};
    auto urls = match->imageUrls();
    auto url = urls.is_object() ? urls.find(WNMatchDetailViewController::kMatchImageKey) : urls.end();
    return url != urls.end() && url->is_string() ? url->get<std::string>() : std::string();
}

bool isLoggedIn() {
    const auto& user = UserManager::sharedInstance().userInfo();
    return user && user->loginState();
}

}  // namespace

WNMatchDetailViewController::WNMatchDetailViewController() = default;

WNMatchDetailViewController::~WNMatchDetailViewController() {
    if (loginObserver_) foundation::NotificationCenter::defaultCenter().removeObserver(loginObserver_);
    foundation::RunLoop::main().cancelAll(this);
}

double WNMatchDetailViewController::rightPaneWidth() const {
    return screenWidth() * 359 / 1024 + (isSeparatePage ? screenWidth() * 90 / 1024 : 0);
}

// ---- parts

const std::shared_ptr<PXMagicViewController>& WNMatchDetailViewController::magicController() {
    if (magicController_) return magicController_;
    magicController_ = std::make_shared<PXMagicViewController>();
    auto& magic = *magicController_->magicView();
    magic.setNavigationColor(hexColor("#f8fafa"));
    magic.setSeparatorColor(hexColor("#d2d2d2"));
    magicController_->view()->setBackgroundColor(ui::Color::whiteColor());
    magic.setSwitchStyle(PXSwitchStyleJump);
    magic.setItemBorder(85);
    magic.setHideSlider(true);
    magic.setDataSource(this);
    magic.setDelegate(this);
    return magicController_;
}

const std::shared_ptr<ui::ImageView>& WNMatchDetailViewController::arrowImageView() {
    if (arrowImageView_) return arrowImageView_;
    arrowImageView_ = ui::make<ui::ImageView>(ui::Image::named("live_chat_bg_arr"));
    arrowImageView_->setAlpha(0);
    return arrowImageView_;
}

const std::shared_ptr<ui::Button>& WNMatchDetailViewController::restoreButton() {
    if (restoreButton_) return restoreButton_;
    restoreButton_ = ui::make<ui::Button>(ui::ButtonType::Custom);
    restoreButton_->setImage(ui::Image::named("live_ic_back_nor"), ui::ControlState::Normal);
    restoreButton_->setImage(ui::Image::named("live_ic_back_clic"), ui::ControlState::Highlighted);
    double vertical = screenHeight() * 16 / 768, horizontal = screenWidth() * 16 / 1024;
    restoreButton_->setImageEdgeInsets({vertical, horizontal, vertical, horizontal});
    restoreButton_->addTarget(
        this, [this](ui::Control&) { translationAction(); }, ui::ControlEvent::TouchUpInside);
    restoreButton_->setAlpha(0);
    return restoreButton_;
}

const std::shared_ptr<ui::ImageView>& WNMatchDetailViewController::playerBackground() {
    if (playerBackground_) return playerBackground_;
    playerBackground_ = ui::make<ui::ImageView>(ui::Image::named(kPlaceholderImage));
    playerBackground_->setUserInteractionEnabled(true);
    playerBackground_->setBackgroundColor(ui::Color::whiteColor());
    return playerBackground_;
}

const std::shared_ptr<ui::View>& WNMatchDetailViewController::seperatorView() {
    if (seperatorView_) return seperatorView_;
    seperatorView_ = ui::make<ui::View>();
    seperatorView_->setBackgroundColor(hexColor("#d2d2d2"));
    return seperatorView_;
}

const std::shared_ptr<WNLivePlayerNullView>& WNMatchDetailViewController::matchEndView() {
    if (matchEndView_) return matchEndView_;
    matchEndView_ = ui::make<WNLivePlayerNullView>();
    matchEndView_->setHidden(true);
    return matchEndView_;
}

const std::shared_ptr<WNLiveDetailNullView>& WNMatchDetailViewController::failedView() {
    if (!failedView_) failedView_ = ui::make<WNLiveDetailNullView>();
    return failedView_;
}

const std::shared_ptr<WNMatchAPI>& WNMatchDetailViewController::matchAPI() {
    if (!matchAPI_) {
        matchAPI_ = WNRequest::createRequestWithDelegate<WNMatchAPI>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
        matchAPI_->requestType = WNMatchAPI::kDetail;
    }
    if (match_ && match_->hasProgramId())
        matchAPI_->setID(std::to_string(match_->programId()));
    else
        matchAPI_->setID(matchId);
    return matchAPI_;
}

// ---- building the page

void WNMatchDetailViewController::viewDidLoad() {
    WNBaseSharedViewController::viewDidLoad();
    for (std::shared_ptr<ui::ViewController> child :
         {std::static_pointer_cast<ui::ViewController>(chatViewController()),
          std::static_pointer_cast<ui::ViewController>(commentViewController()),
          std::static_pointer_cast<ui::ViewController>(upDownViewController()),
          std::static_pointer_cast<ui::ViewController>(magicController())})
        UIViewControllerWNUtility::wn_addChildViewController(*this, child);
    magicController()->view()->addSubview(seperatorView());
    magicController()->view()->addSubview(arrowImageView());
    playerBackground()->addSubview(matchEndView());
    view()->addSubview(playerBackground());
    view()->addSubview(failedView());
    view()->addSubview(restoreButton());
    loadTranslationButton();
    if (isSeparatePage) configureForSeparateMode();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    loginObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        UserManager::kUserNotificationLogin, nullptr, [weak](const foundation::Notification&) {
            if (auto self = std::dynamic_pointer_cast<WNMatchDetailViewController>(weak.lock()))
                self->checkUserLoginState();
        });
    view()->setBackgroundColor(ui::Color::whiteColor());
    showFailedIfNeeded();
    updateViewConstraints();
}

void WNMatchDetailViewController::loadTranslationButton() {
    translationButton_ = ui::make<ui::Button>(ui::ButtonType::Custom);
    translationButton_->addTarget(
        this, [this](ui::Control&) { translationAction(); }, ui::ControlEvent::TouchUpInside);
    translationButton_->setTitleColor(hexColor("999999"), ui::ControlState::Normal);
    translationButton_->setTitleColor(hexColor("00cfd1"), ui::ControlState::Selected);
    translationButton_->setImage(ui::Image::named("live_comment_ic"), ui::ControlState::Normal);
    translationButton_->setImage(ui::Image::named("live_comment_ic_press"), ui::ControlState::Selected);
    translationButton_->setImage(ui::Image::named("live_comment_ic_press"), ui::ControlState::Highlighted);
    translationButton_->setImageEdgeInsets({12, 25, 12, 25});
    translationButton_->setBounds({0, 0, 74, 45});
    translationButton_->titleLabel()->setFont(ui::Font::systemFont(13));
    magicController()->magicView()->setRightHeaderView(translationButton_);
}

// ---- showing a match

void WNMatchDetailViewController::setMatch(std::shared_ptr<Match> match) {
    match_ = std::move(match);
    destoryChatRoom();
    refreshPageData();
}

void WNMatchDetailViewController::refreshPageData() {
    loadViewIfNeeded();
    if (match_) {
        upDownViewController()->setMatch(match_);
        newsVC()->setRelatedId(match_->hasProgramId() ? std::to_string(match_->programId()) : std::string());
        commentViewController()->setMatch(match_);
    }
    clearOldData();
    checkUserLoginState();
    updateDisplayImage();
    requestMatchDetail();
    updateChatRoomState();
    updateChatRoomSwitchState();
    reloadMagicAndResetPage();
    if (mediaViewController_) mediaViewController_->stop();
    if (displayButton_) displayButton_->setHidden(false);
    if (autoPlayWithRequest_) removeDisplayButton();
    autoPlayWithRequest_ = true;
    resetLayoutStyle();
    adjustViewHierarchy();
    showFailedIfNeeded();
}

void WNMatchDetailViewController::clearOldData() {
    request_.reset();
    chatViewController()->clearAllDada();
    if (actionVC_) {
        actionVC_->view()->setHidden(true);
        actionVC_->setMatch(nullptr);
    }
    if (textViewController_) textViewController_->hiddenWebView();
}

void WNMatchDetailViewController::updateDisplayImage() {
    if (!displayButton_) return;
    UIImageViewWNWebCache::wn_setImageWithURL(displayButton_->imageView(), matchImage(match_.get()),
                                              ui::Image::named(kPlaceholderImage));
}

void WNMatchDetailViewController::requestMatchDetail() {
    matchAPI()->stop();
    if (match_) matchAPI()->refresh();
}

void WNMatchDetailViewController::requestMatchIfNeeded() {
    if (match_) return;
    WNViewUtility::wn_showLoading(view());
    matchAPI()->start();
}

void WNMatchDetailViewController::requestCallbackSuccess(WNRequest& request) {
    if (auto* history = dynamic_cast<WNChatHistoryRequest*>(&request)) {
        historyAnswered(*history);
        return;
    }
    if (auto* detail = dynamic_cast<WNMatchAPI*>(&request)) matchDetailAnswered(*detail);
}

void WNMatchDetailViewController::matchDetailAnswered(WNMatchAPI& request) {
    WNViewUtility::wn_hideLoading(view());
    if (!match_) {
        auto rows = request.matches();
        setMatch(rows.empty() ? nullptr : rows.front());
    }
    if (!match_) return;
    if (WNMatchDetailLayout::isValidLiveText(*match_)) {
        textViewController()->setUrl(match_);
        textViewController()->refreshWebData();
    }
    actionVC()->view()->setHidden(false);
    actionVC()->setMatch(match_);
    reloadMagicData();
    updatePlayInfo();
    resetLayoutStyle();
    requestHistory();
}

void WNMatchDetailViewController::requestCallbackFailure(WNRequest& request) {
    WNViewUtility::wn_removeLoading(view());
    if (request.error && request.error->code == -999) return;
    auto appState = WNAppState::shared();
    if (appState && appState->isNetworkReachable())
        WNAlertMethod::sharedAlertManager().postProgressHudWithMessage("加载失败，请稍后重试");
    else
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
}

void WNMatchDetailViewController::networkChanged(long status) {
    if (WNGlobleVariate::sharedInstance().previousNetStatus() == 0 && status != 0 && !match_ && isAppear)
        matchAPI()->start();
}

// ---- tabs

void WNMatchDetailViewController::updateMenuTitles() {
    menuList_ = WNMatchDetailLayout::menuTitlesForMatch(match_.get());
}

void WNMatchDetailViewController::reloadMagicData() {
    updateMenuTitles();
    magicController()->magicView()->reloadData();
}

void WNMatchDetailViewController::reloadMagicAndResetPage() {
    reloadMagicData();
    magicController()->magicView()->switchToPage(0, true);
}

std::vector<std::string> WNMatchDetailViewController::categoryNamesForMagicView(PXMagicView&) { return menuList_; }

std::shared_ptr<ui::Button> WNMatchDetailViewController::magicViewCategoryItemForIndex(PXMagicView& magicView, size_t) {
    auto item = magicView.dequeueReusableCatItemWithIdentifier(kItemIdentifier);
    if (item) return item;
    item = WNLiveHeaderItem::buttonWithType(ui::ButtonType::Custom, false);
    item->setTitleColor(hexColor("666666"), ui::ControlState::Normal);
    item->setTitleColor(hexColor("00cfd1"), ui::ControlState::Selected);
    item->titleLabel()->setFont(ui::Font::systemFont(15));
    return item;
}

std::shared_ptr<ui::ViewController> WNMatchDetailViewController::magicViewViewControllerForIndex(PXMagicView&,
                                                                                                 size_t index) {
    if (index >= menuList_.size()) return nullptr;
    const std::string& title = menuList_[index];
    if (title == "详情") return actionVC();
    if (title == "阵容") return footballVC();
    if (title == "新闻") return newsVC();
    if (title == "图文") return textViewController();
    return nullptr;
}

// ---- layout style and what the video area shows

void WNMatchDetailViewController::resetLayoutStyle() {
    layoutStyle_ = WNMatchDetailLayout::layoutStyleForMatch(match_.get());
    updatePlayerState();
    updateComponentsState();
    layoutNow();
}

void WNMatchDetailViewController::updatePlayerState() {
    int64_t status = match_ ? match_->liveStatus() : Match::kNotStarted;
    auto display = disPlayView_.lock();
    if (status == Match::kEnded && layoutStyle_ == WNMatchLayoutStyleEnded) {
        matchEndView()->setHidden(false);
        if (display) display->setHidden(true);
        matchEndView()->setImageWithString(matchImage(match_.get()));
        playerBackground()->bringSubviewToFront(matchEndView().get());
        removeDisplayButton();
        return;
    }
    bool hidden = true;
    if (status == Match::kEnded)
        hidden = false;
    else if (status == Match::kLive || status == Match::kLiveAgain)
        hidden = match_->liveInfos().empty() || !match_->isLive();
    if (display) display->setHidden(hidden);
    matchEndView()->setHidden(true);
}

void WNMatchDetailViewController::updateComponentsState() {
    bool unStarted = layoutStyle_ == WNMatchLayoutStyleUnStart;
    upDownViewController()->view()->setHidden(!unStarted);
    playerBackground()->setHidden(unStarted);
}

void WNMatchDetailViewController::adjustViewHierarchy() {
    auto& root = *view();
    root.bringSubviewToFront(
        (isValidChatRoom() ? chatViewController()->view() : commentViewController()->view()).get());
    root.bringSubviewToFront(magicController()->view().get());
    root.bringSubviewToFront(upDownViewController()->view().get());
    root.bringSubviewToFront(playerBackground().get());
    root.bringSubviewToFront(restoreButton().get());
}

void WNMatchDetailViewController::showFailedIfNeeded() {
    failedView()->setHidden(match_ != nullptr);
    if (!match_) view()->bringSubviewToFront(failedView().get());
}

// ---- login look

bool WNMatchDetailViewController::showsChatLoginPrompt() const { return !isLoggedIn() && isValidChatRoom(); }

void WNMatchDetailViewController::checkUserLoginState() {
    bool prompt = showsChatLoginPrompt();
    arrowImageView()->setImage(ui::Image::named(prompt ? "live_chat_unlo_bg_arr" : "live_chat_bg_arr"));
    seperatorView()->setBackgroundColor(prompt ? hexColor("#000000") : hexColor("#d2d2d2"));
    seperatorView()->setAlpha(prompt ? 0.8 : 1.0);
    if (isViewLoaded()) updateViewConstraints();
}

// ---- translation mode

void WNMatchDetailViewController::translationAction() {
    if (isSeparatePage) return;
    switchTranslationMode(!isTranslated_);
}

void WNMatchDetailViewController::switchTranslationMode(bool translated) {
    if (translated == isTranslated_) return;
    isTranslated_ = translated;
    checkUserLoginState();
    if (translationButton_) translationButton_->setSelected(translated);
    layoutNow();
    if (auto host = delegate.lock()) host->liveDetailDidSwitchTranslationMode(*this, translated);
}

void WNMatchDetailViewController::restoreLayoutIfNeeded() {
    if (isTranslated_ && !isPushed) translationAction();
}

// ---- keyboard

bool WNMatchDetailViewController::shouldResponseKeyboard() const {
    return isValidChatRoom() && chatViewController_ && chatViewController_->isKeyboardActive();
}

void WNMatchDetailViewController::keyboardWillShow(const foundation::Notification& notification) {
    if (!shouldResponseKeyboard()) return;
    if (layoutStyle_ != WNMatchLayoutStyleKeyboard) originalStyle_ = layoutStyle_;
    layoutStyle_ = WNMatchLayoutStyleKeyboard;
    const auto* frame = notification.info<ui::Rect>(ui::kUIKeyboardFrameEndUserInfoKey);
    keyboardHeight_ = frame ? frame->size.height : 0;
    if (keyboardHeight_ != 0) layoutNow();
}

void WNMatchDetailViewController::keyboardWillHide(const foundation::Notification&) {
    if (!shouldResponseKeyboard()) return;
    magicController()->magicView()->setSwitchEnabled(true);
    if (layoutStyle_ == WNMatchLayoutStyleFullScreen) return;
    layoutStyle_ = originalStyle_;
    originalStyle_ = WNMatchLayoutStyleNormal;
    layoutNow();
}

// ---- stand-alone page

void WNMatchDetailViewController::configureForSeparateMode() {
    restoreButton()->setAlpha(0);
    arrowImageView()->setAlpha(1);
    isTranslated_ = true;
    translationButton_->setSelected(true);
    translationButton_->setUserInteractionEnabled(false);
    failedView()->setIsWhiteboard(true);
    requestMatchIfNeeded();
}

void WNMatchDetailViewController::configureCommonView() {
    UIViewControllerWNUtility::wn_tabBarHidden(*this, true, false);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(layoutStyle_ == WNMatchLayoutStyleFullScreen, true);
    initNaviBar();
}

void WNMatchDetailViewController::initNaviBar() {
    auto back = WNNaviButton::buttonWithType(ui::ButtonType::Custom, false);
    back->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    back->setTitle(title(), ui::ControlState::Normal);
    back->setImage(ui::Image::named("bt_back"), ui::ControlState::Normal);
    back->setImage(ui::Image::named("bt_back_press"), ui::ControlState::Highlighted);
    back->setBounds({0, 0, 120, 30});
    back->addTarget(
        this, [this](ui::Control&) { backBtnAction(); }, ui::ControlEvent::TouchUpInside);
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
    navigationItem().setTitle("");
}

void WNMatchDetailViewController::backBtnAction() {
    auto* navigation = navigationController();
    if (!navigation) return;
    if (navigation->viewControllers().size() < 2)
        navigation->dismissViewController(true);
    else if (navigation->topViewController().get() == this)
        navigation->popViewController(true);
}

// ---- life cycle

void WNMatchDetailViewController::viewWillAppear(bool animated) {
    WNBaseSharedViewController::viewWillAppear(animated);
    if (isSeparatePage) configureCommonView();
}

void WNMatchDetailViewController::viewDidAppear(bool animated) {
    WNBaseSharedViewController::viewDidAppear(animated);
    isAppeared_ = true;
    checkUserLoginState();
    wn_addNotification();
    if (canRefresh) {
        initMediaPlayer();
        continueToPlay();
        reconnectChatRoom();
    } else if (continuePlay) {
        continueToPlay();
        reconnectChatRoom();
        continuePlay = false;
    }
    isPushed = false;
    canRefresh = true;
}

void WNMatchDetailViewController::viewWillDisappear(bool animated) {
    WNBaseSharedViewController::viewWillDisappear(animated);
    wn_removeNotification();
    if (isSeparatePage)
        if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, true);
}

void WNMatchDetailViewController::viewDidDisappear(bool animated) {
    WNBaseSharedViewController::viewDidDisappear(animated);
    isAppeared_ = false;
    disconnectChatRoom();
    restoreLayoutIfNeeded();
    foundation::RunLoop::main().cancelAll(this);
    if (!canRefresh) return;
    removeDisplayButton();
    stopPlayer();
    removePlayer();
}

void WNMatchDetailViewController::resetPageState() {
    matchEndView()->setHidden(true);
    playerBackground()->setHidden(true);
    removeDisplayButton();
    layoutStyle_ = WNMatchLayoutStyleUnStart;
    currentPlaybackTime_ = 0;
}

void WNMatchDetailViewController::layoutNow() {
    if (!isViewLoaded()) return;
    updateViewConstraints();
    view()->layoutIfNeeded();
}

void WNMatchDetailViewController::liveCommentViewControllerLoadingAction(bool loading) {
    if (loading)
        WNViewUtility::wn_showLoading(view());
    else
        WNViewUtility::wn_hideLoading(view());
}
