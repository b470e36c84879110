#include "Classes/Chat/WNChatViewController.h"

#include <algorithm>
#include <iterator>
#include <map>

#include <nlohmann/json.hpp>

#include "Classes/Chat/API/WNPhraseRequest.h"
#include "Classes/Chat/Core/WNChatService.h"
#include "Classes/Chat/Core/WNLikeService.h"
#include "Classes/Chat/Model/WNChatHistory.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/WNChatLoginAlertView.h"
#include "Classes/Chat/WNChatMeasures.h"
#include "Classes/Chat/WNChatScoreView.h"
#include "Classes/Chat/WNChatSide.h"
#include "Classes/Chat/WNChatTitleView.h"
#include "Classes/Comment/WNCommentText.h"
#include "Classes/Helpers/Paste/PXTextView.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "NetworkService/Model/LiveInfo.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/log/Log.h"
#include "platform/net/Reachability.h"
#include "platform/net/ServiceHosts.h"
#include "platform/net/URLCache.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewControllerRootView.h"
#include "platform/ui/Window.h"

using chatmeasures::H;
using chatmeasures::W;

namespace {
constexpr double kScoreHeight = 57;
constexpr double kTitleHeight = 48;
constexpr double kToolBarHeight = 50;
constexpr double kLikeSide = 78;
constexpr double kPhraseTop = 150;
constexpr double kPhraseWidth = 242;

// The pane's own view: a touch that no child takes (one on the container
// between the views) hides the phrase list. Unlike a tap recognizer it
// leaves the phrase rows' own touches alone.
class PaneRootView : public ui::ViewControllerRootView {
public:
    using ui::ViewControllerRootView::ViewControllerRootView;
    std::function<void()> touched;
    void touchesBegan(const ui::TouchList&, const ui::Event&) override {
        if (touched) touched();
    }
};

const std::shared_ptr<UserInfo>& currentUser() { return UserManager::sharedInstance().userInfo(); }

void showTip(const std::string& text) { WNAlertMethod::sharedAlertManager().postProgressHudWithMessage(text); }

// The pane holding each open room, by chat room id.
std::map<std::string, std::weak_ptr<WNChatViewController>>& roomHolders() {
    static std::map<std::string, std::weak_ptr<WNChatViewController>> holders;
    return holders;
}
}  // namespace

WNChatViewController::WNChatViewController() = default;

WNChatViewController::~WNChatViewController() {
    releaseRoom();
    for (auto token : observers_) foundation::NotificationCenter::defaultCenter().removeObserver(token);
    stopLikeTimer();
    if (chatService_) chatService_->disconnect();
    if (likeService_) likeService_->disconnect();
}

// The pane as one of the interfaces it implements, sharing its ownership.
template <typename T>
std::shared_ptr<T> WNChatViewController::self() {
    return std::shared_ptr<T>(std::static_pointer_cast<WNChatViewController>(shared_from_this()), this);
}

const std::shared_ptr<WNChatService>& WNChatViewController::chatService() {
    if (!chatService_) {
        chatService_ = std::make_shared<WNChatService>();
        chatService_->delegate = self<WNChatServiceDelegate>();
    }
    return chatService_;
}

const std::shared_ptr<WNLikeService>& WNChatViewController::likeService() {
    if (!likeService_) {
        likeService_ = std::make_shared<WNLikeService>();
        WNLikeService::Settings settings;
        settings.host = net::ServiceHosts::shared().get(net::ServiceHost::SupportWebSocket);
        settings.path = kSocketPath;
        likeService_->setSettings(std::move(settings));
        likeService_->setDelegate(self<WNLikeServiceDelegate>());
    }
    return likeService_;
}

const std::shared_ptr<WNPhraseRequest>& WNChatViewController::phraseRequest() {
    if (!phraseRequest_)
        phraseRequest_ = WNRequest::createRequestWithDelegate<WNPhraseRequest>(self<RequestCallBackDelegate>());
    return phraseRequest_;
}

// ---- the views

const std::shared_ptr<ui::View>& WNChatViewController::containerView() {
    if (!containerView_) containerView_ = std::make_shared<ui::View>();
    return containerView_;
}

const std::shared_ptr<WNChatScoreView>& WNChatViewController::scoreView() {
    if (!scoreView_) {
        scoreView_ = std::make_shared<WNChatScoreView>();
        scoreView_->setBackgroundColor(chatmeasures::isPad() ? ui::Color::whiteColor() : ui::Color::hex("#F0F0F0"));
    }
    return scoreView_;
}

const std::shared_ptr<WNChatTitleView>& WNChatViewController::chatTitleView() {
    if (!chatTitleView_) chatTitleView_ = std::make_shared<WNChatTitleView>();
    return chatTitleView_;
}

const std::shared_ptr<WNChatContentView>& WNChatViewController::contentView() {
    if (!contentView_) {
        contentView_ = std::make_shared<WNChatContentView>();
        contentView_->setBackgroundColor(ui::Color::whiteColor());
        contentView_->delegate = self<WNChatContentViewDelegate>();
        contentView_->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { hideKeyboard(); }));
    }
    return contentView_;
}

const std::shared_ptr<WNChatPhraseView>& WNChatViewController::phraseView() {
    if (!phraseView_) {
        phraseView_ = std::make_shared<WNChatPhraseView>();
        phraseView_->delegate = self<WNChatPhraseViewDelegate>();
        phraseView_->setAlpha(0);
    }
    return phraseView_;
}

const std::shared_ptr<WNChatToolBar>& WNChatViewController::toolBar() {
    if (!toolBar_) {
        toolBar_ = std::make_shared<WNChatToolBar>();
        toolBar_->setBackgroundColor(ui::Color::hex("#F0F0F0"));
        toolBar_->delegate = self<WNChatToolBarDelegate>();
        toolBar_->phraseItem()->addTarget(
            this, [this](ui::Control&) { phraseAction(true); }, ui::ControlEvent::TouchUpInside);
    }
    return toolBar_;
}

const std::shared_ptr<WNLikeControl>& WNChatViewController::likeControl() {
    if (!likeControl_) {
        likeControl_ = std::make_shared<WNLikeControl>();
        likeControl_->delegate = self<WNLikeControlDelegate>();
    }
    return likeControl_;
}

void WNChatViewController::loadView() {
    auto root = std::make_shared<PaneRootView>(ui::Window::screenBounds());
    root->touched = [this] { hidePhraseList(); };
    setView(root);
}

// The console logger was registered by the application at start-up; a
// second registration here would print every line twice.
void WNChatViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::whiteColor());
    view()->addSubview(containerView());
    for (const std::shared_ptr<ui::View>& child :
         {std::static_pointer_cast<ui::View>(scoreView()), std::static_pointer_cast<ui::View>(chatTitleView()),
          std::static_pointer_cast<ui::View>(contentView()), std::static_pointer_cast<ui::View>(phraseView()),
          std::static_pointer_cast<ui::View>(toolBar()), std::static_pointer_cast<ui::View>(likeControl())})
        containerView_->addSubview(child);
    addNotification();
}

void WNChatViewController::viewDidAppear(bool) { checkLoginState(); }

void WNChatViewController::viewDidDisappear(bool) { hideKeyboard(); }

void WNChatViewController::viewDidLayoutSubviews() { layoutPane(); }

void WNChatViewController::layoutPane() {
    if (!isViewLoaded()) return;
    const ui::Size size = view()->bounds().size;
    containerView_->setFrame({0, 0, size.width, size.height});
    const bool twoTeams = match_ && match_->isVs();
    scoreView_->setHidden(!twoTeams);
    scoreView_->setFrame({0, twoTeams ? 0 : -H(kScoreHeight), size.width, H(kScoreHeight)});
    chatTitleView_->setFrame({0, scoreView_->frame().maxY(), size.width, H(kTitleHeight)});
    toolBar_->setFrame({0, size.height - kToolBarHeight, size.width, kToolBarHeight});
    const double listTop = chatTitleView_->frame().maxY();
    contentView_->setFrame({0, listTop, size.width, std::max(0.0, toolBar_->frame().origin.y - listTop)});
    phraseView_->setFrame({size.width - W(kPhraseWidth), kPhraseTop, W(kPhraseWidth),
                           std::max(0.0, toolBar_->frame().origin.y - kPhraseTop)});
    double right = 0, bottom = 0;
    if (chatmeasures::isPad()) {
        right = W(25);
        bottom = H(11) + 50;
    } else {
        const ui::Size screen = ui::Screen::main().size();
        right = 15;
        bottom = std::max(screen.width, screen.height) <= 480 ? 50 : right + 50;
    }
    likeControl_->setFrame({size.width - right - kLikeSide, size.height - bottom - kLikeSide, kLikeSide, kLikeSide});
    if (loginView_) loginView_->setFrame({0, listTop, size.width, std::max(0.0, size.height - listTop)});
}

// ---- the owner's calls

void WNChatViewController::setMatch(std::shared_ptr<Match> match) {
    match_ = std::move(match);
    scoreView()->setMatch(match_);
    likeControl()->setMatch(match_);
    contentView()->setMatch(match_);
    layoutPane();
}

// An entry without text would be an empty bubble row.
void WNChatViewController::setHistory(std::shared_ptr<WNChatHistory> history) {
    history_ = std::move(history);
    if (!history_) return;
    chatService()->setServerInfo(history_->server);
    WNChatContentView::Messages lines;
    std::copy_if(history_->list.begin(), history_->list.end(), std::back_inserter(lines),
                 [](const auto& line) { return line && !line->message.empty(); });
    contentView()->setHistories(&lines);
}

void WNChatViewController::createChatRoom() {
    destroyChatRoom();
    reopenChatRoom();
}

void WNChatViewController::destroyChatRoom() {
    releaseRoom();
    isConnected_ = false;
    isJoined_ = false;
    stopLikeTimer();
    if (chatService_) chatService_->disconnect();
    if (likeService_) likeService_->disconnect();
    likeControl()->resetLikeState();
}

void WNChatViewController::reopenChatRoom() {
    holdRoom();
    isConnected_ = true;
    hasRetriedRoom_ = false;
    chatService()->disconnect();
    chatService()->joinChatWithRoomId(chatRoomId());
    openLikeService();
    phraseRequest()->gameId = match_ ? match_->gameFType() : std::string();
    phraseRequest()->start();
}

std::string WNChatViewController::chatRoomId() const {
    return match_ ? match_->stringValue("chatRoomId") : std::string();
}

void WNChatViewController::openLikeService() {
    const std::string roomId = chatRoomId();
    if (roomId.empty()) return;
    auto& service = *likeService();
    const auto& user = currentUser();
    auto lives = match_->liveInfos();
    WNLikeService::Room room;
    room.params = {{"session_type", "ROOM"}, {"session_id", roomId}};
    room.roomId = roomId;
    room.liveId = lives.empty() ? std::string() : lives.front()->liveId();
    room.matchId = match_->hasProgramId() ? std::to_string(match_->programId()) : std::string();
    service.setRoom(std::move(room));
    service.setUserId(user ? user->userId().value_or("") : std::string());
    shouldShowBubble_ = false;
    service.reconnect();
}

void WNChatViewController::reconnectChatRoom() {
    holdRoom();
    isConnected_ = true;
    chatService()->reconnect();
    likeService()->reconnect();
}

void WNChatViewController::disconnectChatRoom() {
    releaseRoom();
    isConnected_ = false;
    isJoined_ = false;
    chatService()->disconnect();
    likeService()->disconnect();
}

// Another pane on the same room lets it go (its page is not the one in
// view), its reconnections with it.
void WNChatViewController::holdRoom() {
    releaseRoom();
    const std::string room = chatRoomId();
    if (room.empty()) return;
    auto& holders = roomHolders();
    if (auto held = holders.find(room); held != holders.end())
        if (auto other = held->second.lock(); other && other.get() != this) other->disconnectChatRoom();
    holders[room] = std::static_pointer_cast<WNChatViewController>(shared_from_this());
    heldRoom_ = room;
}

// A holder already gone (this pane, from its destructor) is let go of too.
void WNChatViewController::releaseRoom() {
    if (heldRoom_.empty()) return;
    auto& holders = roomHolders();
    auto held = holders.find(heldRoom_);
    if (held != holders.end() && (held->second.expired() || held->second.lock().get() == this)) holders.erase(held);
    heldRoom_.clear();
}

void WNChatViewController::clearAllDada() { contentView()->setHistories(nullptr); }

bool WNChatViewController::isKeyboardActive() const { return toolBar_ && toolBar_->textView()->isFirstResponder(); }

void WNChatViewController::hideKeyboard() {
    toolBar()->hideKeyboard();
    hidePhraseList();
}

void WNChatViewController::hidePhraseList() {
    if (toolBar()->phraseItem()->isSelected()) phraseAction(false);
}

void WNChatViewController::phraseAction(bool fromButton) {
    if (fromButton) toolBar()->hideKeyboard();
    auto& button = *toolBar()->phraseItem();
    button.setSelected(!button.isSelected());
    const bool showing = button.isSelected();
    containerView()->bringSubviewToFront(phraseView().get());
    std::weak_ptr<WNChatPhraseView> list = phraseView_;
    ui::View::animate(
        kPhraseFade, [&] { phraseView_->setAlpha(showing ? 1 : 0); },
        [list](bool) {
            if (auto view = list.lock()) view->reloadData();
        });
}

// ---- notifications

void WNChatViewController::observe(const std::string& name,
                                   std::function<void(const foundation::Notification&)> handler) {
    observers_.push_back(
        foundation::NotificationCenter::defaultCenter().addObserver(name, nullptr, std::move(handler)));
}

void WNChatViewController::addNotification() {
    removeNotification();
    observe(kWNNetWorkChangedNotification, [this](const foundation::Notification& note) {
        auto* monitor = static_cast<const net::Reachability*>(note.object);
        if (monitor && monitor->isReachable()) reopenChatRoom();
    });
    observe(ui::kUIApplicationWillResignActiveNotification, [this](const foundation::Notification&) {
        chatService()->disconnect();
        likeService()->disconnect();
    });
    // A pane whose room was let go of, or never opened, stays closed.
    observe(ui::kUIApplicationDidBecomeActiveNotification, [this](const foundation::Notification&) {
        if (isConnected_) reconnectChatRoom();
    });
    observe(ui::kUIKeyboardWillShowNotification, [this](const foundation::Notification&) {
        hidePhraseList();
        contentView()->scrollToBottom();
    });
    observe(kKeyboardNeedHideNotification, [this](const foundation::Notification&) { hideKeyboard(); });
    observe(ui::kUIApplicationDidReceiveMemoryWarningNotification, [](const foundation::Notification&) {
        if (auto cache = net::URLCache::sharedURLCache()) cache->removeAllCachedResponses();
    });
}

void WNChatViewController::removeNotification() {
    for (auto token : observers_) foundation::NotificationCenter::defaultCenter().removeObserver(token);
    observers_.clear();
}

// ---- lines

void WNChatViewController::sendChatMessage(const std::string& text) {
    if (WNCommentText::trimmingCharacters(text, " \t").empty()) {
        showTip(kEmptyLineMessage);
        return;
    }
    // The service's copy follows the post, so the row can say whether the
    // line went out; without a room nothing goes out.
    auto local = chatService()->sendMessage(text);
    if (!local) {
        local = WNChatMessage::messageWithContent(text);
        local->setSendState(WNChatMessage::SendState::NotSent);
    }
    likeService()->sendMessage(text);
    contentView()->appendChatMessage(local);
    report(local);
}

void WNChatViewController::toolBarSendMessage(WNChatToolBar& bar, const std::string& text) {
    bar.hideKeyboard();
    sendChatMessage(text);
}

void WNChatViewController::phraseViewDidSelectPhrase(WNChatPhraseView&, const std::string& phrase) {
    hidePhraseList();
    if (WNGlobleVariate::sharedInstance().networkStatus() != 0)
        sendChatMessage(phrase);
    else
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
}

void WNChatViewController::report(const std::shared_ptr<WNChatMessage>& message) {
    if (auto owner = delegate.lock()) owner->chatViewControllerDidReciveMessage(*this, message);
}

// The server pushes the user's own line back; the local copy is already
// in the list.
void WNChatViewController::chatServiceReceiveMessage(WNChatService&, const std::shared_ptr<WNChatMessage>& message) {
    const auto& me = currentUser();
    if (me && message->user == me) return;
    contentView()->appendChatMessage(message);
    report(message);
}

// The rows show the line's new send state.
void WNChatViewController::chatServiceSendMessageSuccess(WNChatService&, const std::shared_ptr<WNChatMessage>&) {
    contentView()->reloadData();
}

void WNChatViewController::chatServiceSendMessageError(WNChatService&, const net::Error& error) {
    contentView()->reloadData();
    if (error.domain.empty()) return;
    std::string info = error.userInfoDescription();
    info.erase(std::remove(info.begin(), info.end(), '\n'), info.end());
    WN_LOG_ERROR_TEXT("聊天发送失败 error.code:" + std::to_string(error.code) + ", error.userInfo:" + info);
    if (error.code == -1003) return;
    showTip(error.code == 1001 ? kAuthFailedMessage : error.domain);
}

void WNChatViewController::chatServiceConnectSuccess(WNChatService&) { isJoined_ = true; }

// A refused join shows the room's own words; an unreadable reply the busy
// message. The room is tried again after a lost connection.
void WNChatViewController::chatServiceConnectError(WNChatService&, const net::Error& error) {
    isJoined_ = false;
    showTip(error.code == -1 && !error.domain.empty() ? error.domain : WNLikeService::kBusyMessage);
}

// The service retries by itself a few times; once it gives up while the
// room should be open, the pane says so and tries once more itself. A join
// alone does not re-arm that try: a server that takes every join and then
// breaks the stream would be tried again at once, for ever.
void WNChatViewController::chatServiceLostConnection(WNChatService& service, const std::optional<net::Error>&) {
    isJoined_ = false;
    if (service.isReconnectScheduled()) hasRetriedRoom_ = false;
    if (!isConnected_ || service.isReconnectScheduled() || hasRetriedRoom_) return;
    hasRetriedRoom_ = true;
    showTip(WNLikeService::kBusyMessage);
    service.reconnect();
}

// ---- support

void WNChatViewController::likeControlDidClickLikeItem(WNLikeControl&, const std::shared_ptr<Team>& team) {
    ++likeCount_;
    auto& loop = foundation::RunLoop::main();
    if (!likeTimer_) {
        std::weak_ptr<WNChatViewController> weak = std::static_pointer_cast<WNChatViewController>(shared_from_this());
        likeTimer_ = loop.every(kLikeInterval, [weak] {
            if (auto pane = weak.lock()) pane->sendLikes();
        });
    }
    // The timer stops 5 s after the last tap; one tick always falls between.
    loop.cancel({this, "stopLikeTimer", std::nullopt});
    auto keep = std::static_pointer_cast<WNChatViewController>(shared_from_this());
    loop.performAfter({this, "stopLikeTimer", std::nullopt}, kLikeInterval, [keep] { keep->stopLikeTimer(); });
    scoreView()->supportTeam(team, likeCount_);
    WNAnalyticsService::appMatchFavoriteTeam();
}

void WNChatViewController::sendLikes() {
    if (likeCount_ == 0) return;
    likeService()->sendLikePacket(likeCount_);
    likeCount_ = 0;
}

// Taps still counted when the timer stops are sent, not lost.
void WNChatViewController::stopLikeTimer() {
    if (likeTimer_) foundation::RunLoop::main().cancel(likeTimer_);
    likeTimer_ = 0;
    foundation::RunLoop::main().cancel({this, "stopLikeTimer", std::nullopt});
    if (likeService_) sendLikes();
}

void WNChatViewController::likeControlDidSwitchTeam(WNLikeControl&, const std::shared_ptr<Team>& team) {
    sendLikes();
    const bool hasId = team && team->hasTeamId();
    likeService()->setCampId(hasId ? std::optional<int64_t>(team->teamId()) : std::nullopt);
    if (const auto& me = currentUser()) me->setValue("campId", hasId ? std::to_string(team->teamId()) : std::string());
    chatService()->camp = match_ && hasId ? match_->campWithTeamId(team->teamId()) : std::string("0");
    likeService()->sendCampPacket();
    contentView()->reloadData();
}

void WNChatViewController::likeServiceOnlineUsersChanged(WNLikeService& service,
                                                         const std::vector<std::shared_ptr<UserInfo>>& users,
                                                         int64_t totalCount) {
    onlineCount_ = totalCount;
    chatTitleView()->setUserNumber(static_cast<long>(totalCount));
    const auto& me = currentUser();
    const std::string myId = me ? me->userId().value_or("") : std::string();
    auto found = std::find_if(users.begin(), users.end(),
                              [&](const auto& user) { return user && user->userId().value_or("") == myId; });
    if (myId.empty() || found == users.end()) return;
    const auto& row = *found;
    const long long camp = WNChatSide::campIdOf(row.get());
    if (match_ && match_->containsTeamWithId(camp)) {
        chatService()->camp = match_->campWithTeamId(camp);
        service.setCampId(camp);
    } else {
        service.setCampId(std::nullopt);
        row->setValue("campId", std::string());
    }
    likeControl()->setUserInfo(row);
    contentView()->reloadData();
}

// The first totals after each opening only set the starting point.
void WNChatViewController::likeServiceLikesInfoChanged(WNLikeService&, const CampLikes& campLikes,
                                                       const std::shared_ptr<UserInfo>&) {
    WNChatScoreView::LikeInfo totals;
    for (const auto& [key, value] : campLikes) totals[key] = static_cast<double>(value);
    auto bubbles = scoreView()->updateLikeInfo(totals);
    if (shouldShowBubble_) likeControl()->showBubbleWithBubbleInfo(bubbles);
    shouldShowBubble_ = true;
}

void WNChatViewController::likeServiceDidConnected(WNLikeService&) {
    const auto& me = currentUser();
    if (me && me->loginState()) sendUserInfoPacket();
}

void WNChatViewController::sendUserInfoPacket() {
    const auto& me = currentUser();
    if (!me) return;
    nlohmann::json packet = nlohmann::json::object();
    for (const char* key :
         {"ossToken", "tvToken", "email", "gender", "mobile", "nickName", "isIdentify", "userId", "avatar"})
        if (auto value = me->text(key)) packet[key] = *value;
    packet["type"] = "REQTYPE_USERINFOTO";
    packet["userName"] = me->text("userName").value_or("");
    likeService()->setUserId(me->userId().value_or(""));
    likeService()->sendJSONPacket(packet);
}

// ---- phrases

void WNChatViewController::requestCallbackSuccess(WNRequest& request) {
    std::vector<std::string> phrases;
    for (const auto& row : request.responseModel())
        if (const auto* value = std::any_cast<nlohmann::json>(&row); value && value->is_string())
            phrases.push_back(value->get<std::string>());
    phraseView()->setPhraseList(std::move(phrases));
}

// ---- login

void WNChatViewController::checkLoginState() {
    const auto& me = currentUser();
    if (me && me->loginState()) {
        if (loginView_) loginView_->removeFromSuperview();
        loginView_.reset();
        return;
    }
    if (!loginView_) {
        loginView_ = std::make_shared<WNChatLoginAlertView>();
        loginView_->loginButton()->addTarget(
            this, [this](ui::Control&) { userLogin(); }, ui::ControlEvent::TouchUpInside);
    }
    view()->addSubview(loginView_);
    layoutPane();
}

void WNChatViewController::userLogin() {
    if (auto owner = delegate.lock()) owner->chatViewControllerLoginPageWillShow(*this, true);
    WNAnalyticsService::appPrepareSignIn();
    std::weak_ptr<WNChatViewController> weak = std::static_pointer_cast<WNChatViewController>(shared_from_this());
    auto closed = [weak](const std::string& result) {
        if (auto pane = weak.lock()) pane->loginSheetDidClose(result);
    };
    if (presentLoginSheet)
        presentLoginSheet(*this, closed);
    else
        closed("");
}

void WNChatViewController::loginSheetDidClose(const std::string& result) {
    if (auto owner = delegate.lock()) owner->chatViewControllerLoginPageWillShow(*this, false);
    if (result != "1") return;
    sendUserInfoPacket();
    if (loginView_) loginView_->removeFromSuperview();
    loginView_.reset();
    showTip(kLoginSuccessMessage);
}
