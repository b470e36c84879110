#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Chat/Core/WNChatServiceDelegate.h"
#include "Classes/Chat/Core/WNLikeServiceDelegate.h"
#include "Classes/Chat/WNChatContentView.h"
#include "Classes/Chat/WNChatPhraseView.h"
#include "Classes/Chat/WNChatToolBar.h"
#include "Classes/Chat/WNChatViewControllerDelegate.h"
#include "Classes/Chat/WNLikeControl.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"

class Match;
class WNChatHistory;
class WNChatLoginAlertView;
class WNChatScoreView;
class WNChatService;
class WNChatTitleView;
class WNLikeService;
class WNPhraseRequest;

// The chat room of a match, beside the player: score header, title bar,
// message list, quick phrases, input bar and the support control, behind a
// login prompt while nobody is logged in. It owns the room's chat
// connection and support websocket and wires them to the views: lines in
// and out, support taps batched into like packets every 5 s, totals back
// as header numbers and bubbles, the online count in the title bar.
// A room is open in one pane at a time: when a second match page opens the
// same room, the first pane lets it go, so the room has one connection of
// each kind and one chain of reconnections. Main loop only.
class WNChatViewController : public ui::ViewController,
                             public WNChatServiceDelegate,
                             public WNLikeServiceDelegate,
                             public RequestCallBackDelegate,
                             public WNChatContentViewDelegate,
                             public WNChatToolBarDelegate,
                             public WNChatPhraseViewDelegate,
                             public WNLikeControlDelegate {
public:
    static constexpr const char* kSocketPath = "api/chartroom/websocket";
    static constexpr const char* kEmptyLineMessage = "不能发布空评论哦~";
    static constexpr const char* kAuthFailedMessage = "验证失败，请注销后重新登录";
    static constexpr const char* kLoginSuccessMessage = "登录成功";
    static constexpr double kLikeInterval = 5;
    static constexpr double kPhraseFade = 0.5;

    WNChatViewController();
    ~WNChatViewController() override;

    std::weak_ptr<WNChatViewControllerDelegate> delegate;
    void setMatch(std::shared_ptr<Match> match);
    const std::shared_ptr<Match>& match() const { return match_; }
    void setHistory(std::shared_ptr<WNChatHistory> history);
    const std::shared_ptr<WNChatHistory>& history() const { return history_; }

    void createChatRoom();
    void destroyChatRoom();
    void reopenChatRoom();
    void reconnectChatRoom();
    void disconnectChatRoom();
    void addNotification();
    void removeNotification();
    void sendChatMessage(const std::string& text);
    void clearAllDada();
    void checkLoginState();
    bool isKeyboardActive() const;
    void hideKeyboard();
    void hidePhraseList();
    // From the phrase button (fromButton) or from the pane itself.
    void phraseAction(bool fromButton);
    void userLogin();
    // The login sheet closed; "1" when the user is now logged in.
    void loginSheetDidClose(const std::string& result);
    // Shows the login sheet and calls back when it closes, with "1" when
    // the user is now signed in; the owner provides it (without one the
    // prompt's button reports a closed sheet at once).
    std::function<void(WNChatViewController&, std::function<void(const std::string&)>)> presentLoginSheet;

    // The room is open (between createChatRoom and destroy or disconnect).
    bool isConnected() const { return isConnected_; }
    bool isJoined() const { return isJoined_; }
    bool isObserving() const { return !observers_.empty(); }
    int64_t onlineCount() const { return onlineCount_; }
    unsigned likeCount() const { return likeCount_; }
    bool isLikeTimerRunning() const { return likeTimer_ != 0; }
    bool shouldShowBubble() const { return shouldShowBubble_; }
    const std::shared_ptr<WNChatService>& chatService();
    const std::shared_ptr<WNLikeService>& likeService();
    const std::shared_ptr<WNPhraseRequest>& phraseRequest();

    const std::shared_ptr<ui::View>& containerView();
    const std::shared_ptr<WNChatScoreView>& scoreView();
    const std::shared_ptr<WNChatTitleView>& chatTitleView();
    const std::shared_ptr<WNChatContentView>& contentView();
    const std::shared_ptr<WNChatPhraseView>& phraseView();
    const std::shared_ptr<WNChatToolBar>& toolBar();
    const std::shared_ptr<WNLikeControl>& likeControl();
    const std::shared_ptr<WNChatLoginAlertView>& loginView() const { return loginView_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // WNChatServiceDelegate
    void chatServiceConnectSuccess(WNChatService& service) override;
    void chatServiceConnectError(WNChatService& service, const net::Error& error) override;
    void chatServiceLostConnection(WNChatService& service, const std::optional<net::Error>& error) override;
    void chatServiceReceiveMessage(WNChatService& service, const std::shared_ptr<WNChatMessage>& message) override;
    void chatServiceSendMessageSuccess(WNChatService& service, const std::shared_ptr<WNChatMessage>& message) override;
    void chatServiceSendMessageError(WNChatService& service, const net::Error& error) override;
    // WNLikeServiceDelegate
    void likeServiceDidConnected(WNLikeService& service) override;
    void likeServiceLikesInfoChanged(WNLikeService& service, const CampLikes& campLikes,
                                     const std::shared_ptr<UserInfo>& user) override;
    void likeServiceOnlineUsersChanged(WNLikeService& service, const std::vector<std::shared_ptr<UserInfo>>& users,
                                       int64_t totalCount) override;
    // RequestCallBackDelegate (the quick phrases; a failure keeps the old ones)
    void requestCallbackSuccess(WNRequest& request) override;
    // The views' delegates
    void contentViewWillBeginDragging(WNChatContentView& view) override { hideKeyboard(); }
    void toolBarSendMessage(WNChatToolBar& toolBar, const std::string& text) override;
    void phraseViewDidSelectPhrase(WNChatPhraseView& view, const std::string& phrase) override;
    void likeControlDidSwitchTeam(WNLikeControl& control, const std::shared_ptr<Team>& team) override;
    void likeControlDidClickLikeItem(WNLikeControl& control, const std::shared_ptr<Team>& team) override;

private:
    template <typename T>
    std::shared_ptr<T> self();
    void openLikeService();
    std::string chatRoomId() const;
    // Makes this pane the one holding its room; releaseRoom() lets go.
    void holdRoom();
    void releaseRoom();
    void sendLikes();
    void stopLikeTimer();
    void sendUserInfoPacket();
    void report(const std::shared_ptr<WNChatMessage>& message);
    void layoutPane();
    void observe(const std::string& name, std::function<void(const foundation::Notification&)> handler);

    std::shared_ptr<Match> match_;
    std::shared_ptr<WNChatHistory> history_;
    std::shared_ptr<WNChatService> chatService_;
    std::shared_ptr<WNLikeService> likeService_;
    std::shared_ptr<WNPhraseRequest> phraseRequest_;
    unsigned likeCount_ = 0;
    foundation::RunLoop::TimerId likeTimer_ = 0;
    bool shouldShowBubble_ = false;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<WNChatScoreView> scoreView_;
    std::shared_ptr<WNChatTitleView> chatTitleView_;
    std::shared_ptr<WNChatContentView> contentView_;
    std::shared_ptr<WNChatPhraseView> phraseView_;
    std::shared_ptr<WNChatToolBar> toolBar_;
    std::shared_ptr<WNLikeControl> likeControl_;
    std::shared_ptr<WNChatLoginAlertView> loginView_;
    std::vector<foundation::NotificationCenter::Token> observers_;
    int64_t onlineCount_ = 0;
    bool isConnected_ = false;
    bool isJoined_ = false;
    // The pane has retried once after the chat service gave up; cleared when
    // the room is opened again, or when the service tries by itself again
    // (its tries start again only after a healthy connection).
    bool hasRetriedRoom_ = false;
    // The room this pane holds, while it holds one.
    std::string heldRoom_;
};
