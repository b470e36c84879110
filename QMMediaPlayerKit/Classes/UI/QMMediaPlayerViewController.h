#pragma once
#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDelegate.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerState.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletViewDataSource.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaBulletInputViewDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerViewDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanelDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerControlDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerErrorViewDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerLayoutPass.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerViewDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaViewControllerDelegate.h"
#include "platform/av/LoadOptions.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/net/NetError.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

namespace av {
class CallCenter;
}
namespace foundation {
class Timer;
}
namespace net {
class Reachability;
}
namespace ui {
class Button;
class GestureRecognizer;
class Slider;
}  // namespace ui

class PXBulletModel;
class PXBulletView;
class QMMediaBulletInputView;
class QMMediaIndicatorView;
class QMMediaPlayRequest;
class QMMediaPlayer;
class QMMediaPlayerAirPlayBackGroundView;
class QMMediaPlayerBackGroundView;
class QMMediaPlayerCaptionControlPanel;
class QMMediaPlayerFeedback;
class QMMediaPlayerItem;
class QMMediaPlayerMaskView;
class QMMediaPlayerMessageLayerView;
class QMMediaPlayerPlaybackControlPanel;
class QMMediaPlayerProgressView;
class QMMediaPlayerView;
class QMMediaPlayerVolumeControl;
class QMMediaQualityPickerView;
class QMMediaStreamSchedulingMetadata;
class QMMediaStreamSchedulingMetadataFetcher;
class QMMediaTipsView;

// The player page the match, news and topic pages embed: it takes a play
// request, asks the stream-scheduling host for the request's qualities,
// picks one and plays it with a player object through the media engine,
// drawing the picture in its display view under its two panels. It keeps
// playback sensible across calls, network changes and the background, and
// reports to the embedding page through its delegate.
//
// A main-thread object: the embedding page, the panels, the gestures and the
// timers call it there; work that arrives on other threads moves its view
// changes to the main queue.
class QMMediaPlayerViewController : public ui::ViewController,
                                    public QMMediaPlayerViewDelegate,
                                    public QMMediaPlayerDelegate,
                                    public QMMediaPlayerControlDelegate,
                                    public QMMediaPlayerCaptionControlPanelDelegate,
                                    public QMMediaEpisodePickerViewDelegate,
                                    public QMMediaQualityPickerViewDelegate,
                                    public QMMediaPlayerErrorViewDelegate,
                                    public mail::MailComposeViewControllerDelegate,
                                    public QMMediaBulletInputViewDelegate,
                                    public PXBulletViewDataSource {
public:
    static constexpr int kAppearenceStyleCompact = 0;  // QMMediaPlayerAppearenceStyleCompact
    static constexpr int kAppearenceStyleHD = 1;       // QMMediaPlayerAppearenceStyleHD
    // currentMediaPlayerState of an item that has played to its end.
    static constexpr QMMediaPlayerState kStateEnded = QMMediaPlayerStateFinished;
    // Seconds a later start waits, so that quick successive starts make one.
    static constexpr double kStartDelay = 0.5;
    // Seconds before the mobile-network warning of a start shows.
    static constexpr double kWWANWarningDelay = 0.5;
    // Seconds the panels stay up after a tap.
    static constexpr double kAutoHideInterval = 6;
    // Seconds a picker takes to slide in or out.
    static constexpr double kPickerSlideDuration = 0.2;
    // Seconds a tip takes to fade away.
    static constexpr double kTipsFadeDuration = 5;
    // Seconds of absence after which the engine is asked again for the stream
    // instead of reusing its play URL: on demand, and live or station.
    static constexpr int64_t kVideoRenewAfter = 1801;
    static constexpr int64_t kLiveRenewAfter = 61;
    // Seconds the server-time and engine-state requests may take.
    static constexpr double kProbeTimeout = 2;
    // The stream-scheduling service's path that answers its clock.
    static constexpr const char* kServerTimePath = "/time";

    // Error identifiers of the play road.
    static constexpr long kErrorNoIdentifier = 10;
    static constexpr long kErrorNotReachable = 21;
    static constexpr long kErrorNoPlayableStream = 33;
    static constexpr long kErrorOffline = 4;
    static constexpr const char* kErrorDomain = "com.korvanta.qmmediaplayer.metadata.fetcher.error";
    static constexpr const char* kNotConnectedReason = "未连接到服务器";

    // Texts.
    static constexpr const char* kWWANTipText = "您正在使用运营商网络";
    static constexpr const char* kBufferingTipText = "正在缓冲，请稍候";
    static constexpr const char* kDefaultQualityTitle = "标清";
    static constexpr const char* kTimeshiftTipsTitle = "拖动可看回放";
    static constexpr const char* kRevertTimeShiftTitle = "回到直播";

    // User-defaults keys.
    static constexpr const char* kBulletSwitchStateKey = "bullet_switch_state";
    static constexpr const char* kStorageURLDictionaryKey = "storageURLDictionary";
    static constexpr const char* kTimeshiftUsedTimesKey = "QMMediaPlayer_timeshift_used_times";
    static constexpr const char* kRVNInfoKey = "RVNInfo";
    static constexpr const char* kQueueLabel = "com.korvanta.qmmediaplayer.kit.queue";

    // The episodes or excerpts that belong with the current video: a list,
    // or lists by day; none until the embedding page sets one.
    using PlayRequestSet = QMMediaEpisodePickerView::EpisodeItems;

    QMMediaPlayerViewController();
    QMMediaPlayerViewController(int style, const std::weak_ptr<QMMediaViewControllerDelegate>& delegate);
    ~QMMediaPlayerViewController() override;

    // ---- the view's life
    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return statusBarHidden_; }

    // ---- embedding settings; those read at view load must be set before the view is touched
    int appearenceStyle() const { return appearenceStyle_; }
    void setAppearenceStyle(int style) { appearenceStyle_ = style; }
    std::shared_ptr<QMMediaViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<QMMediaViewControllerDelegate>& delegate) { delegate_ = delegate; }
    bool needsNavBarInPortraitForiPad() const { return needsNavBarInPortraitForiPad_; }
    void setNeedsNavBarInPortraitForiPad(bool needs) { needsNavBarInPortraitForiPad_ = needs; }
    bool needsBackButtonInPortrait() const { return needsBackButtonInPortrait_; }
    void setNeedsBackButtonInPortrait(bool needs);
    bool displayCloseButton() const { return displayCloseButton_; }
    void setDisplayCloseButton(bool display);
    bool isDisableReplayView() const { return disableReplayView_; }
    void setDisableReplayView(bool disable) { disableReplayView_ = disable; }
    bool needsChatroomSwitch() const { return needsChatroomSwitch_; }
    void setNeedsChatroomSwitch(bool needs);
    const PlayRequestSet& playRequestSet() const { return playRequestSet_; }
    // Keeps a list or lists by day (anything else leaves the old set) and
    // then shows or hides the excerpts button.
    void setPlayRequestSet(const std::any& set);
    bool isDecontrolled() const { return isDecontrolled_; }
    void setIsDecontrolled(bool decontrolled);
    int fillMode() const { return fillMode_; }
    void setFillMode(int mode) { fillMode_ = mode; }
    const std::optional<ui::Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const ui::Color& color) { backgroundColor_ = color; }
    bool isAddtionView() const { return isAddtionView_; }
    // What the engine provider gives the AV player for each load.
    void setLoadOptions(const av::LoadOptions& options) { loadOptions_ = options; }

    // ---- operations for embedding pages
    void startToPlay(const std::shared_ptr<QMMediaPlayRequest>& request) { startToPlay(request, 0); }
    // Keeps the request and plays it from the position (seconds) at the next
    // turn of the main loop the first time, kStartDelay later afterwards; a
    // start still waiting with the same position is replaced. A null request
    // replays the current one.
    void startToPlay(const std::shared_ptr<QMMediaPlayRequest>& request, double fromDuration);
    // Cancels a waiting start and the qualities request and ends the player
    // object; the request stays.
    void stop();
    // Stops for good: a player that becomes ready later is dropped.
    void invalidate();
    bool isInvalidate() const { return invalidate_; }
    void play();
    void pause();
    // Marks the player as covered by an overlay and pauses it.
    virtual void pauseByAdditionView();
    // Ends the overlay pause and resumes playback unless the user paused.
    virtual void playByAdditionView();
    // Seconds; 0 without a player object.
    double currentPlaybackTime() const;
    void transitionToFullScreenModel(bool fullScreen);
    // Whether the audio route's first output is an AirPlay output.
    bool isAirPlayActive() const;
    const std::shared_ptr<QMMediaPlayerCaptionControlPanel>& mediaPlayerNavigationBar() const {
        return mediaPlayerNavigationBar_;
    }
    // Shows one bullet comment on the overlay.
    void sendBullet(const std::shared_ptr<PXBulletModel>& bullet);

    // ---- playback state
    const std::shared_ptr<QMMediaPlayRequest>& playRequest() const { return playRequest_; }
    const std::shared_ptr<QMMediaPlayer>& mediaPlayer() const { return mediaPlayer_; }
    const std::shared_ptr<QMMediaStreamSchedulingMetadataFetcher>& metadataFetcher() const { return metadataFetcher_; }
    const std::shared_ptr<QMMediaStreamSchedulingMetadata>& mediaStreamSchedulingMetadata() const {
        return mediaStreamSchedulingMetadata_;
    }
    const std::shared_ptr<QMMediaPlayerItem>& currentStreamItem() const { return currentStreamItem_; }
    // The player object's last state; Idle at each start, Failed on every error.
    QMMediaPlayerState currentMediaPlayerState() const { return currentMediaPlayerState_; }
    // The identifier of the last error of the page, none before one.
    const std::optional<long>& lastErrorIdentifier() const { return lastErrorIdentifier_; }
    bool isChatroomActive() const { return isChatroomActive_; }
    bool isFullScreenController() const { return isFullScreenController_; }
    // 0 not reachable, 1 mobile network, 2 Wi-Fi.
    int networkStatus() const { return networkStatus_; }
    // Local clock minus server clock, seconds; 0 until known.
    double timeDifference() const { return timeDifference_; }
    bool isOnTimeShiftModel() const { return isOnTimeShiftModel_; }
    bool playFirstFrame() const { return playFirstFrame_; }
    bool isManMadePause() const { return isManMadePause_; }
    bool isPhoneCalling() const { return isPhoneCalling_; }
    bool isIgnoreWWAN() const { return isIgnoreWWAN_; }
    bool isClickOnIgnorWWAN() const { return isClickOnIgnorWWAN_; }
    bool isFirstLanuch() const { return isFirstLanuch_; }
    bool isDidEnterBackground() const { return isDidEnterBackground_; }
    bool isWillResignActive() const { return isWillResignActive_; }
    bool isDetectedAirPlay() const { return isDetectedAirPlay_; }
    bool isShouldDelayToPlay() const { return isShouldDelayToPlay_; }
    int bufferingNumbers() const { return bufferingNumbers_; }
    int maxBufferingNumbers() const { return maxBufferingNumbers_; }
    bool isAlreadySubmitBuffering() const { return isAlreadySubmitBuffering_; }
    bool hidePlayerControlBar() const { return hidePlayerControlBar_; }
    // The "data" object of the engine's state answer, as JSON text; none until fetched.
    const std::optional<std::string>& schedulingResult() const { return schedulingResult_; }

    // ---- owned views
    const std::shared_ptr<QMMediaPlayerView>& mediaPlayerView() const { return mediaPlayerView_; }
    // The display view, by its older name.
    const std::shared_ptr<QMMediaPlayerView>& displayView() const { return mediaPlayerView_; }
    const std::shared_ptr<QMMediaPlayerPlaybackControlPanel>& mediaPlayerControlBar() const {
        return mediaPlayerControlBar_;
    }
    const std::shared_ptr<QMMediaIndicatorView>& activityIndicatorView() const { return activityIndicatorView_; }
    const std::shared_ptr<QMMediaPlayerProgressView>& progressView() const { return progressView_; }
    const std::shared_ptr<QMMediaPlayerVolumeControl>& soundControlView() const { return soundControlView_; }
    const std::shared_ptr<ui::Button>& timeshiftTipsButton() const { return timeshiftTipsButton_; }
    const std::shared_ptr<ui::Button>& revertTimeShiftButton() const { return revertTimeShiftButton_; }
    const std::shared_ptr<ui::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<ui::Button>& bulletEditButton() const { return bulletEditButton_; }
    const std::shared_ptr<PXBulletView>& bulletView() const { return bulletView_; }
    const std::shared_ptr<QMMediaBulletInputView>& bulletInputView() const { return bulletInputView_; }
    const std::shared_ptr<QMMediaPlayerBackGroundView>& loadingBackGroundView() const { return loadingBackGroundView_; }
    const std::shared_ptr<QMMediaPlayerMessageLayerView>& playErrorView() const { return playErrorView_; }
    const std::shared_ptr<QMMediaPlayerMessageLayerView>& wwanWarningView() const { return wwanWarningView_; }
    const std::shared_ptr<QMMediaPlayerAirPlayBackGroundView>& airPlayBackGroundView() const {
        return airPlayBackGroundView_;
    }
    const std::shared_ptr<QMMediaQualityPickerView>& qualityPickerView() const { return qualityPickerView_; }
    const std::shared_ptr<QMMediaEpisodePickerView>& episodePickerView() const { return episodePickerView_; }
    const std::shared_ptr<QMMediaTipsView>& tipsView() const { return tipsView_; }
    const std::shared_ptr<QMMediaPlayerMaskView>& maskView() const { return maskView_; }
    const std::vector<std::shared_ptr<ui::LayoutConstraint>>& constraintsList() const { return layout_.constraints(); }
    const std::map<std::string, std::shared_ptr<ui::View>>& subViewsDictionary() const { return subViewsDictionary_; }
    const std::shared_ptr<foundation::Timer>& kTimer() const { return kTimer_; }
    const std::shared_ptr<net::Reachability>& reachability() const { return reachability_; }

    // ---- the play road
    // The quality to play: the stored preference of the kind, else the
    // kind's default ("mp4_800" on demand, "flv_1000" live), else the first;
    // the two last are stored as the new preference.
    static std::shared_ptr<QMMediaPlayerItem> startToFetchCurrentStreamItemWith(
        const QMMediaStreamSchedulingMetadata& metadata);
    static std::shared_ptr<QMMediaPlayerItem> chooseStreamItem(const QMMediaStreamSchedulingMetadata& metadata) {
        return startToFetchCurrentStreamItemWith(metadata);
    }
    void updateStreamListButtonTitleWith(const std::shared_ptr<QMMediaPlayerItem>& item);
    // Every failure of the page ends here: state Failed, the error view with
    // the identifier's text, one engine support request.
    void handleWithErrorState(long identifier, const std::optional<net::Error>& error = std::nullopt);
    void resetSubViewStatus();
    void fetchTimeDifferent();
    // Both run on the page's serial queue.
    void fetchRVNInfoWithContactNumber(const std::string& contactNumber);
    void fetchCDNInfo();
    void showLoadingBackGroundView(int style);
    void dismissLoadingBackGroundView();
    void showPlayerErrorView();
    void dismissPlayErrorView();
    void showAirPlayBackGroundView();
    void dismissAirPlayBackGroundView();
    // The page's serial queue of the engine diagnostics.
    foundation::DispatchQueue& Q() { return *queue_; }

    // ---- listeners
    void addCallCenterListener();
    void setupReachabilty();
    void reachabilityChanged();
    void showPlayerwwanWarningView();
    void dismisswwanWarningView();
    void showTipsViewWithText(const std::string& text);
    void addNotification();
    void removeNotification();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationDidBecomeActive();
    void savePlayUrlWhenPlayerEnterBackground(const std::shared_ptr<QMMediaPlayerItem>& item);
    void dealWithPlayUrlWhenPlayerBecomeActive();
    void showSubmitBufferAlertView();
    // The stream this page put into the background slot, kept by the page
    // itself so that another page's later save cannot redirect its return.
    const std::optional<std::map<std::string, std::string>>& storedPlayURL() const { return storedPlayURL_; }

    // ---- layout, bars and gestures
    void hidePlaybackControls();
    void showPlaybackControls();
    void setShouldHidePlayerControls(bool hide);
    void fireTimer();
    void invalidateTimer();
    bool shouldHideEditItem() const;
    void addTapGestureRecognizer();
    void removeTapGestureRecognizer();
    void handleSingleTapFrom();
    void addPinchGestureRecognizer();
    void handlePinch(ui::GestureRecognizer& recognizer);
    void showQualityPicker();
    void dismissQualityPicker();
    void showEpisodePicker();
    void dismissEpisodePicker();
    void updateExcerptsButtonWithRequestSet(const std::any& set);
    float calculateTimeshiftTipsButtonRight(float olderThanAnHour) const;
    void updateViewConstraints();
    void addPortraitConstraints();
    void addLandscapeContraints();
    void updatePortraitSubviewsHiddenState();
    void updateLandscapeSubviewsHiddenState();
    // The right offset of the time-shift hint for the current presentation.
    double timeshiftTipsButtonRight() const;
    // Whether the hint may show at all, whatever the panels do.
    bool timeshiftTipsAllowed() const;

    // ---- actions of the page's own controls
    void backButtonAction(ui::Button& sender);
    void bulletEditAction(ui::Button& sender);
    void cancelBulletInput(ui::Button* sender);
    void sendButtonAction(ui::Button& sender);
    void revertTimeShiftButtonClicked(ui::Button& sender);
    void soundSliderValueChanged(ui::Slider& sender);
    void soundSlidersTouchUp(ui::Slider& sender);
    // Refreshes the volume control from the system volume.
    void updateSoundViewComponents();

    // ---- the player object's events
    static constexpr const char* kSwitchedToSmoothTipText = "已为您切换至流畅码流";
    void startActivity();
    void stopActivity();
    // The replay mask over a video that has played to its end (HD style only).
    void showPlayerMaskView();
    void dismissPlayerMaskView();
    // Starts the request again, an on-demand one at its position, so that
    // the play road picks the provider for the new audio route.
    void restartToPlayForAirPlayStateChanged();

    // ---- play, pause, seeking and time shift
    // Share 0...1 of the on-demand video.
    void seekToPosition(float position);
    void seekToTimeShiftPostion(float secondsBehindLive);
    // Whether the live programme has begun by the server's clock.
    bool checkIsSupportTimeshift() const;
    // The last requested distance behind the live edge, whole seconds.
    int64_t timeshiftSeekToTime() const { return timeshiftSeekToTime_; }

    // ---- errors, retry and the feedback mail
    // Error identifiers of a failed player object.
    static constexpr long kErrorPlayerOther = 11;
    static constexpr long kErrorItemFailed = 12;
    static constexpr long kErrorPlayerFailed = 13;
    static constexpr long kErrorEngineRefused = 14;
    static constexpr const char* kNoMailAccountMessage = "需要设置邮件帐号";
    // Posted (no object) before the feedback mail covers the page: the
    // application's other video pages stop theirs.
    static constexpr const char* kAddtionViewNotification = "kMediaPlayerViewControllerAddtionView";
    // Plays the request again where the viewer was: the same distance behind
    // the live edge, the same on-demand position.
    void resumeToPlayRequest(const std::shared_ptr<QMMediaPlayRequest>& request);
    // The time shift of the request once more, its engine stream stopped first.
    void shiftAgain(float secondsBehindLive);
    // The CDN nodes of the engine's state answer as the mail shows them;
    // none when the answer has no node list.
    std::optional<std::string> integrateWithData(const std::optional<std::string>& stateAnswer) const;
    bool isMailViewControler() const { return isMailViewControler_; }

    // ---- panel actions
    // Seconds after a release of the volume slider before the system's
    // volume reports move it again.
    static constexpr double kSoundSlideReleaseDelay = 1.0;
    // The compact style turns the device for full screen and back.
    void showFullScreen();
    void resignFullScreen();
    void updateSoundSlideValue();
    bool isSoundSlideChangeValue() const { return isSoundSlideChangeValue_; }
    // Another quality of the current stream, in the same player object.
    void switchToStreamItem(const std::shared_ptr<QMMediaPlayerItem>& item);

    // ---- QMMediaPlayerDelegate: the player object's events
    void willPlayMediaItem(QMMediaPlayer& player, const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void didVideoPlayToEnd(QMMediaPlayer& player, const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void didChangeStateFrom(QMMediaPlayer& player, QMMediaPlayerState from, QMMediaPlayerState to) override;
    void didBecomeInvalidWithError(QMMediaPlayer& player, const net::Error& error) override;
    void didArriveProgressTime(QMMediaPlayer& player, double position, double availableTime) override;
    void didArriveTimeShiftIntervalTime(QMMediaPlayer& player, double seconds) override;
    void didChangeOutputVolume(QMMediaPlayer& player, float volume) override;
    void didChangeAirPlayState(QMMediaPlayer& player, int state) override;

    // ---- QMMediaPlayerViewDelegate: swipes over the picture
    void mediaPlayerViewMoveVolumeWithType(QMMediaPlayerView& view, unsigned direction) override;
    void mediaPlayerViewMoveScheduleWithType(QMMediaPlayerView& view, unsigned direction, float screenPercent) override;
    void mediaPlayerViewGestureDidEndMoved() override;

    // ---- QMMediaPlayerControlDelegate: the playback panel
    void playbackControlDidTapPlay(QMMediaPlayerPlaybackControlPanel& panel, ui::Button* button) override;
    void playbackControlDidTapPause(QMMediaPlayerPlaybackControlPanel& panel, ui::Button* button) override;
    void playbackControlDidSelectPresentationMode(QMMediaPlayerPlaybackControlPanel& panel, long mode) override;
    void playbackControlDidTapVolume(QMMediaPlayerPlaybackControlPanel& panel, ui::Button& button) override;
    void playbackControlDidScrubToPosition(QMMediaPlayerPlaybackControlPanel& panel, float position) override;
    void playbackControlDidTimeShiftToPosition(QMMediaPlayerPlaybackControlPanel& panel, float seconds) override;
    void playbackControlScrubbing(QMMediaPlayerPlaybackControlPanel& panel) override;
    void playbackControlEndScrubbing(QMMediaPlayerPlaybackControlPanel& panel) override;
    void playbackControlPanelDidTapOnStreamListHDButton(QMMediaPlayerPlaybackControlPanel& panel,
                                                        ui::Button& button) override;
    void playbackControlPanelDidTapOnExcerptsHDButton(QMMediaPlayerPlaybackControlPanel& panel,
                                                      ui::Button& button) override;
    void playbackControlDidChangeSwitchValue(QMMediaPlayerPlaybackControlPanel& panel, bool on) override;

    // ---- QMMediaPlayerCaptionControlPanelDelegate: the top bar
    void playerCaptionControlPanelDidTapOnStreamListButton(QMMediaPlayerCaptionControlPanel& panel,
                                                           ui::Button& button) override;
    void playerCaptionControlPanelDidTapOnShareButton(QMMediaPlayerCaptionControlPanel& panel,
                                                      ui::Button& button) override;
    void playerCaptionControlPanelDidTapOnExcerptsButton(QMMediaPlayerCaptionControlPanel& panel,
                                                         ui::Button& button) override;
    void playerCaptionControlPanelDidTapOnBufferButton(QMMediaPlayerCaptionControlPanel& panel,
                                                       ui::Button& button) override;
    void playerCaptionControlPanelAirPlayIsDetected(QMMediaPlayerCaptionControlPanel& panel, bool detected) override;
    void playerCaptionControlPanelDidTapOnBackToLiveButton(QMMediaPlayerCaptionControlPanel& panel,
                                                           ui::Button& button) override;

    // ---- the pickers
    void episodePickerViewDidSelectWithPlayRequest(QMMediaEpisodePickerView& picker,
                                                   const std::shared_ptr<QMMediaPlayRequest>& request) override;
    bool qualityPickerViewDidSelectAtIndex(QMMediaQualityPickerView& picker, int index) override;

    // ---- QMMediaPlayerErrorViewDelegate: the error view and the network warning
    void mediaPlayerErrorViewShouldRetryToPlay() override;
    void mediaPlayerErrorViewShouldContinueToPlay() override;
    void mediaPlayerErrorViewClickOnFeedBack() override;

    // ---- the mail composer
    void mailComposeControllerDidFinish(mail::MailComposeViewController& controller, mail::MailComposeResult result,
                                        const std::optional<std::string>& error) override;

    // ---- bullet comments
    void bulletInputViewDidReturnMessage(QMMediaBulletInputView& view, const std::string& message) override;
    std::shared_ptr<ui::View> bulletView(PXBulletView& view, const std::shared_ptr<PXBulletModel>& model) override;

protected:
    QMMediaPlayerState currentMediaPlayerState_ = QMMediaPlayerStateIdle;

private:
    // ---- the play road
    void delayStartToPlayFromDuration(double position);
    void fetchStreamItemWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request, double position);
    void didFetchStreamItem(const std::shared_ptr<QMMediaPlayer>& player, double position,
                            const std::optional<net::Error>& error,
                            const std::shared_ptr<QMMediaStreamSchedulingMetadata>& metadata);
    void submitLoadEvents(const std::shared_ptr<QMMediaPlayRequest>& request);
    void setIdleTimerDisabled(bool disabled);
    // Runs work on the main loop while this page is alive.
    void onMain(std::function<void(QMMediaPlayerViewController&)> work);
    // Runs work on the main loop while the player object is still the current one.
    void onMainFor(QMMediaPlayer& player, std::function<void(QMMediaPlayerViewController&)> work);
    std::weak_ptr<QMMediaPlayerViewController> weakSelf();
    template <typename Method, typename... Args>
    void notify(QMMediaViewControllerDelegate::Callback callback, Method method, Args&&... args);

    // ---- player events, playback, errors and panel actions
    void applyStateChange(QMMediaPlayerState from, QMMediaPlayerState to);
    void playerDidStall(QMMediaPlayerState from);
    void applyReadyItem();
    void showReadyTimes();
    // The page's layout pass, run at once.
    void layOutAgain();
    void showBackToLiveButton(bool shown);
    void backToLive();
    void probeNetworkAfterFailure(const net::Error& error);
    // The quality button's title for the item, when the stream has a choice.
    void showQualityTitle(const QMMediaPlayerItem& item);
    // A switch whose ask failed leaves the player on the quality it had: the
    // page names that one again.
    void followPlayersStreamItem();
    void presentFeedbackMail(const QMMediaPlayerFeedback& report);
    bool hasQualityCandidates() const;
    void sendBulletInput();

    // ---- listeners
    void restartStoredStream(bool video, int64_t elapsed, const std::string& schedulingURL);
    void renewStoredStream(bool video, const std::string& schedulingURL);
    // Leaves a restored stream paused when the user paused, an overlay covers
    // the player or the replay mask is up.
    void keepRestoredStreamPausedIfNeeded();
    void setPlayControlsEnabled(bool enabled);

    // ---- layout
    void makeBulletViews();
    void makeCaptionPanel();
    void makePlaybackPanel();
    void makeBulletEditButton();
    void makeSoundControlView();
    void makeTimeshiftTipsButton();
    void makeRevertTimeShiftButton();
    void makeActivityIndicator();
    void makeBackButton();
    void makeProgressView();
    void makeSubViewsDictionary();
    void applyBackButtonImages(bool fullScreen);
    void applyTimeshiftTipsLook(bool fullScreen);
    void slidePickerIn(const std::shared_ptr<ui::View>& picker, double width);
    void slidePickerOut(const std::shared_ptr<ui::View>& picker);
    bool liveProgrammeOlderThanAnHour() const;
    bool isHD() const { return appearenceStyle_ == kAppearenceStyleHD; }

    // embedding settings
    int appearenceStyle_ = kAppearenceStyleCompact;
    std::weak_ptr<QMMediaViewControllerDelegate> delegate_;
    bool needsNavBarInPortraitForiPad_ = false;
    bool needsBackButtonInPortrait_ = false;
    bool displayCloseButton_ = false;
    bool disableReplayView_ = false;
    bool needsChatroomSwitch_ = false;
    PlayRequestSet playRequestSet_;
    bool isDecontrolled_ = false;
    int fillMode_ = 0;
    std::optional<ui::Color> backgroundColor_;
    bool isAddtionView_ = false;
    std::optional<av::LoadOptions> loadOptions_;

    // playback state
    std::shared_ptr<QMMediaPlayRequest> playRequest_;
    std::shared_ptr<QMMediaPlayer> mediaPlayer_;
    std::shared_ptr<QMMediaStreamSchedulingMetadataFetcher> metadataFetcher_;
    std::shared_ptr<QMMediaStreamSchedulingMetadata> mediaStreamSchedulingMetadata_;
    std::shared_ptr<QMMediaPlayerItem> currentStreamItem_;
    std::optional<long> lastErrorIdentifier_;
    bool isChatroomActive_ = true;
    bool isFullScreenController_ = false;
    int networkStatus_ = 2;
    double timeDifference_ = 0;
    bool isOnTimeShiftModel_ = false;
    bool playFirstFrame_ = false;
    bool isManMadePause_ = false;
    std::atomic<bool> isPhoneCalling_{false};
    bool isIgnoreWWAN_ = false;
    bool isClickOnIgnorWWAN_ = false;
    bool isFirstLanuch_ = true;
    bool isDidEnterBackground_ = false;
    bool isWillResignActive_ = false;
    bool isDetectedAirPlay_ = false;
    bool isShouldDelayToPlay_ = false;
    bool invalidate_ = false;
    int bufferingNumbers_ = 0;
    int maxBufferingNumbers_ = 1;
    bool isAlreadySubmitBuffering_ = false;
    bool hidePlayerControlBar_ = false;
    bool statusBarHidden_ = false;

    // working values
    int64_t durationTime_ = 0;
    int64_t pendingSeekToTime_ = 0;
    int64_t totalTime_ = 0;
    int64_t timeshiftSeekToTime_ = 0;
    bool isMoveSchedule_ = false;
    bool isSoundSlideChangeValue_ = false;
    std::optional<std::string> schedulingResult_;
    bool isAirPlayReceviedPlayToEnd_ = false;
    std::optional<std::map<std::string, std::string>> storedPlayURL_;
    bool isMailViewControler_ = false;
    // The feedback mail's network facts are being gathered.
    bool isPreparingFeedback_ = false;

    // owned views
    std::shared_ptr<QMMediaPlayerView> mediaPlayerView_;
    std::shared_ptr<QMMediaPlayerCaptionControlPanel> mediaPlayerNavigationBar_;
    std::shared_ptr<QMMediaPlayerPlaybackControlPanel> mediaPlayerControlBar_;
    std::shared_ptr<QMMediaIndicatorView> activityIndicatorView_;
    std::shared_ptr<QMMediaPlayerProgressView> progressView_;
    std::shared_ptr<QMMediaPlayerVolumeControl> soundControlView_;
    std::shared_ptr<ui::Button> timeshiftTipsButton_;
    std::shared_ptr<ui::Button> revertTimeShiftButton_;
    std::shared_ptr<ui::Button> backButton_;
    std::shared_ptr<ui::Button> bulletEditButton_;
    std::shared_ptr<PXBulletView> bulletView_;
    std::shared_ptr<QMMediaBulletInputView> bulletInputView_;
    std::shared_ptr<QMMediaPlayerBackGroundView> loadingBackGroundView_;
    std::shared_ptr<QMMediaPlayerMessageLayerView> playErrorView_;
    std::shared_ptr<QMMediaPlayerMessageLayerView> wwanWarningView_;
    std::shared_ptr<QMMediaPlayerAirPlayBackGroundView> airPlayBackGroundView_;
    std::shared_ptr<QMMediaQualityPickerView> qualityPickerView_;
    std::shared_ptr<QMMediaEpisodePickerView> episodePickerView_;
    std::shared_ptr<QMMediaTipsView> tipsView_;
    std::shared_ptr<QMMediaPlayerMaskView> maskView_;

    // other working state
    QMMediaPlayerLayoutPass layout_;
    std::map<std::string, std::shared_ptr<ui::View>> subViewsDictionary_;
    std::shared_ptr<foundation::Timer> kTimer_;
    std::shared_ptr<av::CallCenter> callCenter_;
    std::shared_ptr<net::Reachability> reachability_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    std::vector<uint64_t> notificationTokens_;
};

template <typename Method, typename... Args>
void QMMediaPlayerViewController::notify(QMMediaViewControllerDelegate::Callback callback, Method method,
                                         Args&&... args) {
    auto host = delegate();
    if (host && host->respondsTo(callback)) ((*host).*method)(*this, std::forward<Args>(args)...);
}
