#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerAnalyticsEventReporter.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadataFetcher.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"

QMMediaPlayerViewController::QMMediaPlayerViewController() = default;

QMMediaPlayerViewController::QMMediaPlayerViewController(int style,
                                                         const std::weak_ptr<QMMediaViewControllerDelegate>& delegate)
    : QMMediaPlayerViewController() {
    appearenceStyle_ = style;
    delegate_ = delegate;
}

QMMediaPlayerViewController::~QMMediaPlayerViewController() {
    foundation::RunLoop::main().cancelAll(this);
    invalidateTimer();
    stop();
    removeNotification();
}

std::weak_ptr<QMMediaPlayerViewController> QMMediaPlayerViewController::weakSelf() {
    return std::static_pointer_cast<QMMediaPlayerViewController>(shared_from_this());
}

void QMMediaPlayerViewController::onMain(std::function<void(QMMediaPlayerViewController&)> work) {
    foundation::RunLoop::main().post([weak = weakSelf(), work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

void QMMediaPlayerViewController::onMainFor(QMMediaPlayer& player,
                                            std::function<void(QMMediaPlayerViewController&)> work) {
    std::weak_ptr<QMMediaPlayer> sender = player.weak_from_this();
    onMain([sender, work = std::move(work)](QMMediaPlayerViewController& self) {
        auto current = sender.lock();
        // A report of a player object this page has let go of changes nothing.
        if (current && self.mediaPlayer_ == current) work(self);
    });
}

// ---- the view's life

void QMMediaPlayerViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::blackColor());
    hidePlayerControlBar_ = false;
    isShouldDelayToPlay_ = false;
    playFirstFrame_ = false;
    isOnTimeShiftModel_ = false;
    isIgnoreWWAN_ = false;
    isClickOnIgnorWWAN_ = false;
    isManMadePause_ = false;
    isAddtionView_ = false;
    isAlreadySubmitBuffering_ = false;
    isDetectedAirPlay_ = false;
    invalidate_ = false;
    isFirstLanuch_ = true;
    bufferingNumbers_ = 0;
    maxBufferingNumbers_ = 1;
    isChatroomActive_ = !foundation::UserDefaults::standard().boolForKey(kBulletSwitchStateKey);

    mediaPlayerView_ = ui::make<QMMediaPlayerView>(view()->bounds());
    mediaPlayerView_->setBackgroundColor(backgroundColor_.value_or(ui::Color::blackColor()));
    if (fillMode_ != 0) mediaPlayerView_->setVideoFillMode(fillMode_);
    view()->addSubview(mediaPlayerView_);
    auto root = view();
    mediaPlayerView_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(root); });

    queue_ = std::make_shared<foundation::DispatchQueue>(kQueueLabel);
}

void QMMediaPlayerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    mediaPlayerView_->setDelegate(std::shared_ptr<QMMediaPlayerViewDelegate>(shared_from_this(), this));
    addNotification();
    layout_ = {};
    makeBulletViews();
    showLoadingBackGroundView(appearenceStyle_);
    makeCaptionPanel();
    makePlaybackPanel();
    makeBulletEditButton();
    makeSoundControlView();
    makeTimeshiftTipsButton();
    makeRevertTimeShiftButton();
    makeActivityIndicator();
    makeBackButton();
    makeProgressView();
    makeSubViewsDictionary();
    addTapGestureRecognizer();
    if (isHD()) addPinchGestureRecognizer();
    addCallCenterListener();
    setupReachabilty();
    fetchTimeDifferent();
}

void QMMediaPlayerViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (!playFirstFrame_) QMMediaPlayerAnalyticsEventReporter::submitCancelPlayEvent(playRequest_);
    invalidateTimer();
}

// ---- embedding settings

void QMMediaPlayerViewController::setNeedsBackButtonInPortrait(bool needs) {
    needsBackButtonInPortrait_ = needs;
    if (backButton_) backButton_->setHidden(!needs);
}

void QMMediaPlayerViewController::setDisplayCloseButton(bool display) {
    displayCloseButton_ = display;
    if (backButton_) applyBackButtonImages(false);
}

void QMMediaPlayerViewController::setNeedsChatroomSwitch(bool needs) {
    needsChatroomSwitch_ = needs;
    if (!mediaPlayerControlBar_) return;
    mediaPlayerControlBar_->setIsSupportChatroom(needs);
    if (auto toggle = mediaPlayerControlBar_->chatroomSwitch()) toggle->setSelected(isChatroomActive_);
    if (bulletEditButton_) bulletEditButton_->setHidden(shouldHideEditItem());
    mediaPlayerControlBar_->setNeedsUpdateConstraints();
    mediaPlayerControlBar_->layoutIfNeeded();
}

void QMMediaPlayerViewController::setPlayRequestSet(const std::any& set) {
    if (auto list = std::any_cast<QMMediaEpisodePickerView::Requests>(&set))
        playRequestSet_ = *list;
    else if (auto byDay = std::any_cast<QMMediaEpisodePickerView::RequestsByDay>(&set))
        playRequestSet_ = *byDay;
    updateExcerptsButtonWithRequestSet(set);
}

void QMMediaPlayerViewController::setIsDecontrolled(bool decontrolled) {
    isDecontrolled_ = decontrolled;
    if (decontrolled) {
        if (timeshiftTipsButton_) timeshiftTipsButton_->setHidden(true);
        if (mediaPlayerNavigationBar_) mediaPlayerNavigationBar_->setHidden(true);
        if (mediaPlayerControlBar_) mediaPlayerControlBar_->setHidden(true);
    } else {
        if (mediaPlayerNavigationBar_) mediaPlayerNavigationBar_->setHidden(false);
        if (mediaPlayerControlBar_) mediaPlayerControlBar_->setHidden(false);
        if (timeshiftTipsButton_) timeshiftTipsButton_->setHidden(!timeshiftTipsAllowed());
    }
    if (mediaPlayerView_) mediaPlayerView_->setShouldNotResponseGesture(decontrolled);
}
