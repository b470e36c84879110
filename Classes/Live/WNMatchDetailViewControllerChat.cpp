// The pages the match page hosts (chat room, support panel, comments, the
// tab pages), the news pages its 新闻 tab opens, and the chat room's
// hand-off: history, opening, closing.

#include "Classes/AppState/WNAppState.h"
#include "Classes/Chat/API/WNChatHistoryRequest.h"
#include "Classes/Chat/Model/WNChatHistory.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/Model/WNChatRoomInfo.h"
#include "Classes/Chat/WNChatSide.h"
#include "Classes/Chat/WNChatViewController.h"
#include "Classes/Data/WNSquadsFootballViewController.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Live/WNLiveActionViewController.h"
#include "Classes/Live/WNLiveDViewControllerDelegate.h"
#include "Classes/Live/WNLiveTextViewController.h"
#include "Classes/Live/WNLiveUpDownViewController.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/Mine/Controller/Login/WNLoginViewController.h"
#include "Classes/News/WNNewsDetailViewController.h"
#include "Classes/News/WNRelatedNewsController.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "QMMediaPlayerKit/Classes/UI/WNBubbletModel.h"
#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"
#include "platform/ui/NavigationController.h"

// ---- hosted pages

namespace {

// The chat room's login prompt opens the login sheet over the pane's
// navigation page; the pane hears "1" once the user is signed in.
void presentChatLoginSheet(WNChatViewController& pane, std::function<void(const std::string&)> closed) {
    ui::ViewController* host = pane.navigationController();
    WNLoginViewController::presentOver(host ? *host : pane,
                                       [closed = std::move(closed)](const std::optional<std::string>& result) {
                                           if (closed) closed(result.value_or(""));
                                       });
}

}  // namespace

const std::shared_ptr<WNChatViewController>& WNMatchDetailViewController::chatViewController() {
    if (!chatViewController_) {
        chatViewController_ = std::make_shared<WNChatViewController>();
        chatViewController_->delegate = std::shared_ptr<WNChatViewControllerDelegate>(shared_from_this(), this);
        chatViewController_->presentLoginSheet = presentChatLoginSheet;
    }
    return chatViewController_;
}

const std::shared_ptr<WNLiveUpDownViewController>& WNMatchDetailViewController::upDownViewController() {
    if (!upDownViewController_) upDownViewController_ = std::make_shared<WNLiveUpDownViewController>();
    return upDownViewController_;
}

const std::shared_ptr<WNLiveCommentViewController>& WNMatchDetailViewController::commentViewController() {
    if (commentViewController_) return commentViewController_;
    // Its width is fixed here: a page must know whether it stands alone first.
    commentViewController_ = std::make_shared<WNLiveCommentViewController>(rightPaneWidth());
    commentViewController_->delegate = std::shared_ptr<WNLiveCommentViewControllerDelegate>(shared_from_this(), this);
    return commentViewController_;
}

const std::shared_ptr<WNLiveActionViewController>& WNMatchDetailViewController::actionVC() {
    if (actionVC_) return actionVC_;
    actionVC_ = std::make_shared<WNLiveActionViewController>(isFullScreen);
    actionVC_->delegate = std::shared_ptr<WNLiveActionViewControllerDelegate>(shared_from_this(), this);
    return actionVC_;
}

const std::shared_ptr<WNRelatedNewsController>& WNMatchDetailViewController::newsVC() {
    if (newsVC_) return newsVC_;
    newsVC_ = std::make_shared<WNRelatedNewsController>(isFullScreen);
    newsVC_->delegate = std::shared_ptr<WNRelatedNewsControllerDelegate>(shared_from_this(), this);
    return newsVC_;
}

void WNMatchDetailViewController::newsTabDidSelectedNews(const std::shared_ptr<News>& news) {
    if (!news) return;
    if (auto host = delegate.lock()) host->liveDetailDidSelectNews(*this, news);
    isPushed = true;
    // The news page plays its video through the same local engine, which
    // serves one stream at a time. Left running until the push is over, this
    // page's player would reload its playlist meanwhile and take the engine
    // back from the news video while that one opens.
    stopPlayer();
    auto page = std::make_shared<WNNewsDetailViewController>();
    page->setNews(news);
    page->setTitle(kNewsPageTitle);
    if (auto* navigation = navigationController()) navigation->pushViewController(page, true);
}

const std::shared_ptr<WNSquadsFootballViewController>& WNMatchDetailViewController::footballVC() {
    if (!footballVC_) {
        footballVC_ = std::make_shared<WNSquadsFootballViewController>();
        footballVC_->view()->setClipsToBounds(true);
    }
    footballVC_->setMatch(match_);
    return footballVC_;
}

const std::shared_ptr<WNLiveTextViewController>& WNMatchDetailViewController::textViewController() {
    if (!textViewController_) textViewController_ = std::make_shared<WNLiveTextViewController>();
    return textViewController_;
}

const std::shared_ptr<WNChatHistoryRequest>& WNMatchDetailViewController::historyAPI() {
    if (!historyAPI_)
        historyAPI_ = WNRequest::createRequestWithDelegate<WNChatHistoryRequest>(
            std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this));
    return historyAPI_;
}

// ---- the chat room

bool WNMatchDetailViewController::isValidChatRoom() const {
    return history_ && history_->roomInfo && history_->roomInfo->isValidChatRoom();
}

void WNMatchDetailViewController::requestHistory() {
    historyAPI()->stop();
    std::string roomId = match_ ? match_->stringValue("chatRoomId") : std::string();
    if (roomId.empty()) return;
    historyAPI()->setChatRoomId(roomId);
    historyAPI()->start();
}

void WNMatchDetailViewController::historyAnswered(WNChatHistoryRequest& request) {
    history_ = request.history();
    if (!isValidChatRoom()) return;
    auto& chat = *chatViewController();
    chat.setMatch(match_);
    chat.setHistory(history_);
    chat.createChatRoom();
    chat.addNotification();
    updateChatRoomSwitchState();
    checkUserLoginState();
    adjustViewHierarchy();
}

void WNMatchDetailViewController::destoryChatRoom() {
    history_.reset();
    chatViewController()->destroyChatRoom();
}

void WNMatchDetailViewController::disconnectChatRoom() { chatViewController()->disconnectChatRoom(); }

void WNMatchDetailViewController::reconnectChatRoom() {
    if (isValidChatRoom()) chatViewController()->reconnectChatRoom();
}

void WNMatchDetailViewController::updateChatRoomState() {
    if (isValidChatRoom()) {
        chatViewController()->addNotification();
        return;
    }
    chatViewController()->destroyChatRoom();
    chatViewController()->removeNotification();
}

void WNMatchDetailViewController::updateChatRoomSwitchState() {
    if (mediaViewController_) mediaViewController_->setNeedsChatroomSwitch(isValidChatRoom());
}

// ---- the player's chat callbacks

void WNMatchDetailViewController::mediaPlayerViewControllerDidChangeChatRoomState(QMMediaPlayerViewController&,
                                                                                  bool active) {
    const auto& user = UserManager::sharedInstance().userInfo();
    foundation::PropertyList::Dictionary parameters;
    parameters["matchid"] =
        match_ && match_->hasProgramId() ? foundation::PropertyList(match_->programId()) : foundation::PropertyList("");
    parameters["roomId"] = match_ ? match_->stringValue("chatRoomId") : std::string();
    parameters["userId"] = user ? user->userId().value_or("") : std::string();
    KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithIdentifier(
        active ? "iosapp.match_detail_tap_open_barrage" : "iosapp.match_detail_tap_close_barrage", parameters));
}

void WNMatchDetailViewController::mediaPlayerViewControllerUserDidSendMessage(QMMediaPlayerViewController&,
                                                                              const std::string& text) {
    auto application = WNAppState::shared();
    if (application && application->isNetworkReachable())
        chatViewController()->sendChatMessage(text);
    else
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
}

// Every line of the room, the user's own included, flies over the player.
void WNMatchDetailViewController::chatViewControllerDidReciveMessage(WNChatViewController&,
                                                                     const std::shared_ptr<WNChatMessage>& message) {
    if (mediaViewController_ && message) mediaViewController_->sendBullet(bulletWithMessage(*message));
}

std::shared_ptr<WNBubbletModel> WNMatchDetailViewController::bulletWithMessage(const WNChatMessage& message) const {
    auto bullet = std::make_shared<WNBubbletModel>();
    bullet->message = message.message;
    bullet->textColor = ui::Color::whiteColor();
    bullet->font = ui::Font::systemFont(kBulletFontSize);
    const auto& me = UserManager::sharedInstance().userInfo();
    bullet->isMineBullet = me && message.user == me;
    const int64_t teamId = WNChatSide::campIdOf(message.user.get());
    // Set once, from a whole string: g++ 12 takes a literal assigned to the
    // new bullet's empty string for an overlapping copy (GCC bug 105651).
    bullet->camp = match_ && teamId != 0 ? match_->campWithTeamId(teamId) : std::string(WNBubbletModel::kCampNone);
    if (!message.user) return bullet;
    if (auto role = message.user->text("role")) bullet->role = std::move(*role);
    if (teamId == 0) return bullet;
    if (auto team = Team::findTeamWithTeamId(teamId)) bullet->image = team->teamlogo();
    return bullet;
}
