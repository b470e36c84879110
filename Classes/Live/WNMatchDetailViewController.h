#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Chat/WNChatViewControllerDelegate.h"
#include "Classes/Comment/WNLiveCommentViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDataSource.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDelegate.h"
#include "Classes/Helpers/Player/WNAutoPlayButtonView.h"
#include "Classes/Live/WNLiveActionViewControllerDelegate.h"
#include "Classes/Live/WNMatchDetailLayout.h"
#include "Classes/News/WNRelatedNewsControllerDelegate.h"
#include "Classes/Share/WNBaseSharedViewController.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamType.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaViewControllerDelegate.h"

namespace ui {
class Button;
class ImageView;
class View;
}  // namespace ui
class Match;
class PXMagicViewController;
class QMMediaPlayRequest;
class QMMediaPlayerViewController;
class WNBubbletModel;
class WNChatHistory;
class WNChatHistoryRequest;
class WNChatMessage;
class WNChatViewController;
class WNLiveActionViewController;
class WNLiveDViewControllerDelegate;
class WNLiveDetailNullView;
class WNLivePlayerNullView;
class WNLiveTextViewController;
class WNLiveUpDownViewController;
class WNMatchAPI;
class WNRelatedNewsController;
class WNSquadsFootballViewController;

// The page of one match: the video at the top left (or the support panel
// before the match, or the end picture), the tab pages under it, and on the
// right the match's chat room or its comments. Embedded beside the live
// hall, it gets each chosen match through setMatch; opened on its own (from
// a notification or the reservations) it loads its match by id and stays in
// translation mode with its own navigation bar. Main thread only.
class WNMatchDetailViewController : public WNBaseSharedViewController,
                                    public PXMagicViewDataSource,
                                    public PXMagicViewDelegate,
                                    public RequestCallBackDelegate,
                                    public QMMediaViewControllerDelegate,
                                    public WNLiveActionViewControllerDelegate,
                                    public WNLiveCommentViewControllerDelegate,
                                    public WNAutoPlayButtonViewDelegate,
                                    public WNChatViewControllerDelegate,
                                    public WNRelatedNewsControllerDelegate {
public:
    static constexpr const char* kItemIdentifier = "itemIdentifier";
    static constexpr const char* kPlaceholderImage = "1150x646";
    static constexpr const char* kMatchImageKey = "960*540";
    // Points; the support panel is not scaled.
    static constexpr double kSupportPanelHeight = 169;
    // Points of the room's lines that fly over the player.
    static constexpr double kBulletFontSize = 20;
    // The back button's title on a news page opened from the 新闻 tab.
    static constexpr const char* kNewsPageTitle = "直播";

    WNMatchDetailViewController();
    ~WNMatchDetailViewController() override;

    // ---- set by the openers (isSeparatePage before the view loads)
    bool isSeparatePage = false;
    std::optional<std::string> matchId;
    std::weak_ptr<WNLiveDViewControllerDelegate> delegate;
    // Stores the match, closes the chat room and shows the match.
    void setMatch(std::shared_ptr<Match> match);
    const std::shared_ptr<Match>& match() const { return match_; }
    // The stream of the current play request; the hall page clears it
    // before each new match so that the match gets its own request.
    std::optional<std::string> currentPlayerId;

    // ---- state
    bool isTranslated() const { return isTranslated_; }
    bool isValidChatRoom() const;
    bool autoPlayWithRequest() const { return autoPlayWithRequest_; }
    bool isAppeared() const { return isAppeared_; }
    bool isPushed = false;
    QMMediaStreamType currentMediaType = QMMediaStreamTypeVOD;
    const std::vector<std::string>& menuList() const { return menuList_; }
    WNMatchLayoutStyle layoutStyle() const { return layoutStyle_; }
    WNMatchLayoutStyle originalStyle() const { return originalStyle_; }
    double currentPlaybackTime() const { return currentPlaybackTime_; }
    double keyboardHeight() const { return keyboardHeight_; }
    const std::shared_ptr<QMMediaPlayRequest>& request() const { return request_; }
    const std::shared_ptr<WNChatHistory>& history() const { return history_; }
    // The right pane's width: 359w embedded, 449w on its own.
    double rightPaneWidth() const;

    // ---- parts (made on first use)
    const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController() const { return mediaViewController_; }
    const std::shared_ptr<PXMagicViewController>& magicController();
    const std::shared_ptr<ui::ImageView>& arrowImageView();
    const std::shared_ptr<ui::Button>& restoreButton();
    const std::shared_ptr<ui::Button>& translationButton() const { return translationButton_; }
    const std::shared_ptr<ui::ImageView>& playerBackground();
    const std::shared_ptr<ui::View>& seperatorView();
    const std::shared_ptr<WNAutoPlayButtonView>& displayButton() const { return displayButton_; }
    const std::shared_ptr<WNLivePlayerNullView>& matchEndView();
    const std::shared_ptr<WNLiveDetailNullView>& failedView();
    const std::shared_ptr<WNMatchAPI>& matchAPI();
    const std::shared_ptr<WNChatHistoryRequest>& historyAPI();
    const std::shared_ptr<WNChatViewController>& chatViewController();
    const std::shared_ptr<WNLiveUpDownViewController>& upDownViewController();
    const std::shared_ptr<WNLiveCommentViewController>& commentViewController();
    const std::shared_ptr<WNLiveActionViewController>& actionVC();
    const std::shared_ptr<WNRelatedNewsController>& newsVC();
    const std::shared_ptr<WNSquadsFootballViewController>& footballVC();
    const std::shared_ptr<WNLiveTextViewController>& textViewController();

    // ---- called by the hall page
    void switchTranslationMode(bool translated);
    void resetPageState();
    void translationAction();
    void backBtnAction() override;

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Remakes the constraints of the layout style in force.
    void updateViewConstraints();

    // ---- paging container
    std::vector<std::string> categoryNamesForMagicView(PXMagicView& magicView) override;
    std::shared_ptr<ui::Button> magicViewCategoryItemForIndex(PXMagicView& magicView, size_t index) override;
    std::shared_ptr<ui::ViewController> magicViewViewControllerForIndex(PXMagicView& magicView, size_t index) override;

    // ---- requests and notifications
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;
    void networkChanged(long status) override;
    void keyboardWillShow(const foundation::Notification& notification) override;
    void keyboardWillHide(const foundation::Notification& notification) override;
    void mediaPlayerViewControllerAddtionView() override;

    // ---- the play road
    void autoplayButtonDidClick(WNAutoPlayButtonView& cover) override;
    void actionViewStartToPlayWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request) override;
    std::optional<std::string> actionViewGetCurrentPlayerId() override { return currentPlayerId; }
    void actionViewMatchStateDidChange(const std::shared_ptr<Match>& match, unsigned state) override;
    void mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController& player,
                                                          bool fullScreen) override;
    void mediaPlayerViewControllerDidClickOnShareButton(QMMediaPlayerViewController& player,
                                                        const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController& player,
                                                                  bool play) override;
    void mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController& player, long state) override;
    bool mediaPlayerViewControllerDidUserLogin(QMMediaPlayerViewController& player, unsigned loginType,
                                               const std::function<void()>& complete) override;
    void addShareViewIsFullScreen(bool fullScreen,
                                  const std::shared_ptr<QMMediaPlayerViewController>& mediaViewController) override;

    // ---- chat room, bullets and comments
    void mediaPlayerViewControllerDidChangeChatRoomState(QMMediaPlayerViewController& player, bool active) override;
    void mediaPlayerViewControllerUserDidSendMessage(QMMediaPlayerViewController& player,
                                                     const std::string& text) override;
    // WNChatViewControllerDelegate: the room's lines fly over the player.
    void chatViewControllerDidReciveMessage(WNChatViewController& pane,
                                            const std::shared_ptr<WNChatMessage>& message) override;
    // A line of the room as it flies over the player: white, with the
    // author's role, side and that side's team logo.
    std::shared_ptr<WNBubbletModel> bulletWithMessage(const WNChatMessage& message) const;
    void liveCommentViewControllerLoadingAction(bool loading) override;
    // A card of the 新闻 tab: the host hears of it, and the news page is
    // pushed over this page, which keeps its translation mode meanwhile.
    void newsTabDidSelectedNews(const std::shared_ptr<News>& news) override;

private:
    // Showing a match (WNMatchDetailViewController.cpp).
    void refreshPageData();
    void clearOldData();
    void checkUserLoginState();
    bool showsChatLoginPrompt() const;
    void updateDisplayImage();
    void requestMatchDetail();
    void requestMatchIfNeeded();
    void matchDetailAnswered(WNMatchAPI& request);
    void updateMenuTitles();
    void reloadMagicData();
    void reloadMagicAndResetPage();
    void resetLayoutStyle();
    void updatePlayerState();
    void updateComponentsState();
    void adjustViewHierarchy();
    void showFailedIfNeeded();
    void loadTranslationButton();
    void configureForSeparateMode();
    void configureCommonView();
    void initNaviBar();
    void restoreLayoutIfNeeded();
    bool shouldResponseKeyboard() const;
    void layoutNow();

    // Constraint sets (WNMatchDetailViewControllerLayout.cpp).
    void makeBasicConstraints();
    void makeNormalConstraints();
    void makeFullScreenConstraints();
    void makeKeyboardConstraints();
    void makeUnStartConstraints();
    std::shared_ptr<ui::View> tabArea();
    std::shared_ptr<ui::View> supportPanel();

    // The play road (WNMatchDetailViewControllerPlay.cpp).
    void initMediaPlayer();
    void updatePlayInfo();
    void autoPlayIfNeeded();
    void continueToPlay();
    void stopPlayer();
    void removePlayer();
    void removeDisplayButton();

    // The chat room (WNMatchDetailViewControllerChat.cpp).
    void requestHistory();
    void historyAnswered(WNChatHistoryRequest& request);
    void destoryChatRoom();
    void disconnectChatRoom();
    void reconnectChatRoom();
    void updateChatRoomState();
    void updateChatRoomSwitchState();

    std::shared_ptr<Match> match_;
    bool isTranslated_ = false;
    bool autoPlayWithRequest_ = false;
    bool isAppeared_ = false;
    bool oldStatusBarHidden_ = false;
    std::vector<std::string> menuList_;
    WNMatchLayoutStyle layoutStyle_ = WNMatchLayoutStyleNormal;
    WNMatchLayoutStyle originalStyle_ = WNMatchLayoutStyleNormal;
    double currentPlaybackTime_ = 0;
    double keyboardHeight_ = 0;
    std::shared_ptr<QMMediaPlayRequest> request_;
    std::shared_ptr<WNChatHistory> history_;
    size_t loginObserver_ = 0;

    std::shared_ptr<QMMediaPlayerViewController> mediaViewController_;
    std::weak_ptr<ui::View> disPlayView_;
    std::shared_ptr<PXMagicViewController> magicController_;
    std::shared_ptr<ui::ImageView> arrowImageView_;
    std::shared_ptr<ui::Button> restoreButton_;
    std::shared_ptr<ui::Button> translationButton_;
    std::shared_ptr<ui::ImageView> playerBackground_;
    std::shared_ptr<ui::View> seperatorView_;
    std::shared_ptr<WNAutoPlayButtonView> displayButton_;
    std::shared_ptr<WNLivePlayerNullView> matchEndView_;
    std::shared_ptr<WNLiveDetailNullView> failedView_;
    std::shared_ptr<WNMatchAPI> matchAPI_;
    std::shared_ptr<WNChatHistoryRequest> historyAPI_;
    std::shared_ptr<WNChatViewController> chatViewController_;
    std::shared_ptr<WNLiveUpDownViewController> upDownViewController_;
    std::shared_ptr<WNLiveCommentViewController> commentViewController_;
    std::shared_ptr<WNLiveActionViewController> actionVC_;
    std::shared_ptr<WNRelatedNewsController> newsVC_;
    std::shared_ptr<WNSquadsFootballViewController> footballVC_;
    std::shared_ptr<WNLiveTextViewController> textViewController_;
};
