// The page's listeners: telephone calls, network changes with the
// mobile-network warning and the tips, the application leaving the
// foreground and coming back with its stream, and the stall complaint.
#include <cmath>
#include <cstdio>

#include "QMMediaPlayerKit/Classes/Core/QMCloudService.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMaskView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMessageLayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaTipsView.h"
#include "platform/av/CallCenter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

namespace {

constexpr const char* kVideoTypeKey = "videoType";
constexpr const char* kPlayURLKey = "playURL";
constexpr const char* kTimeStampKey = "timeStamp";

constexpr const char* kBufferAlertTitle = "投诉卡顿";
constexpr const char* kBufferAlertMessage = "请填写手机号码，协助我们解决问题";

}  // namespace

// ---- telephone calls

void QMMediaPlayerViewController::addCallCenterListener() {
    callCenter_ = std::make_shared<av::CallCenter>();
    // The handler runs on the telephony thread: it only writes the flag, and
    // holds the page weakly.
    callCenter_->setCallEventHandler([weak = weakSelf()](const av::Call& call) {
        auto self = weak.lock();
        if (!self) return;
        if (call.callState == av::Call::kStateIncoming) self->isPhoneCalling_ = true;
        if (call.callState == av::Call::kStateDisconnected) self->isPhoneCalling_ = false;
    });
}

// ---- network changes

void QMMediaPlayerViewController::setupReachabilty() {
    reachability_ =
        net::Reachability::reachabilityWithHostName(net::ServiceHosts::shared().get(net::ServiceHost::Reachability));
    reachability_->setStatusChangedHandler([weak = weakSelf()](net::Reachability&, net::NetworkStatus) {
        if (auto self = weak.lock()) self->reachabilityChanged();
    });
    networkStatus_ = static_cast<int>(reachability_->currentReachabilityStatus());
    reachability_->startNotifier();
    // A monitor reports once as it starts; that report only records the status.
    onMain([](QMMediaPlayerViewController& self) { self.reachabilityChanged(); });
}

void QMMediaPlayerViewController::reachabilityChanged() {
    networkStatus_ = static_cast<int>(reachability_->currentReachabilityStatus());
    const auto status = static_cast<net::NetworkStatus>(networkStatus_);
    if (status == net::NetworkStatus::ReachableViaWWAN && !isFirstLanuch_) {
        if (isIgnoreWWAN_) {
            showTipsViewWithText(kWWANTipText);
        } else {
            if (mediaPlayer_) mediaPlayer_->pause();
            showPlayerwwanWarningView();
        }
    }
    if (status == net::NetworkStatus::NotReachable && !isFirstLanuch_ && wwanWarningView_)
        handleWithErrorState(kErrorNotReachable,
                             net::Error{kErrorDomain, kErrorNotReachable, {{"reason", kNotConnectedReason}}});
    isFirstLanuch_ = false;
}

// ---- the mobile-network warning

void QMMediaPlayerViewController::showPlayerwwanWarningView() {
    if (wwanWarningView_) return;
    if (playErrorView_) playErrorView_->removeFromSuperview();
    playErrorView_.reset();
    wwanWarningView_ = std::make_shared<QMMediaPlayerMessageLayerView>();
    wwanWarningView_->setDelegate(std::shared_ptr<QMMediaPlayerErrorViewDelegate>(shared_from_this(), this));
    mediaPlayerView_->addSubview(wwanWarningView_);
    auto display = mediaPlayerView_;
    wwanWarningView_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(display); });
    wwanWarningView_->showWithIgnoreStyle();
    if (currentStreamItem_) setPlayControlsEnabled(false);
}

void QMMediaPlayerViewController::dismisswwanWarningView() {
    onMain([](QMMediaPlayerViewController& self) {
        if (self.wwanWarningView_) self.wwanWarningView_->removeFromSuperview();
        self.wwanWarningView_.reset();
        if (self.currentStreamItem_) self.setPlayControlsEnabled(true);
    });
}

void QMMediaPlayerViewController::setPlayControlsEnabled(bool enabled) {
    mediaPlayerControlBar_->playOrPauseButton()->setEnabled(enabled);
    mediaPlayerControlBar_->progressScubber()->setEnabled(enabled);
    mediaPlayerControlBar_->timeShiftProgressScubber()->setEnabled(enabled);
}

// ---- tips

void QMMediaPlayerViewController::showTipsViewWithText(const std::string& text) {
    if (tipsView_) tipsView_->removeFromSuperview();
    auto tips = std::make_shared<QMMediaTipsView>(appearenceStyle_, text);
    tips->setBackgroundColor(ui::Color::blackColor());
    tipsView_ = tips;
    mediaPlayerView_->addSubview(tips);
    const ui::Size size = isHD() ? ui::Size{180, 50} : ui::Size{150, 30};
    auto display = mediaPlayerView_;
    tips->makeConstraints([&](ui::ConstraintMaker& make) {
        make.center().equalTo(display);
        make.size().equalTo(size);
    });
    std::weak_ptr<QMMediaTipsView> weakTips = tips;
    ui::View::animate(
        kTipsFadeDuration,
        [weakTips] {
            if (auto shown = weakTips.lock()) shown->setAlpha(0);
        },
        [weakTips, weak = weakSelf()](bool) {
            auto shown = weakTips.lock();
            if (!shown) return;
            shown->removeFromSuperview();
            auto self = weak.lock();
            if (self && self->tipsView_ == shown) self->tipsView_.reset();
        });
}

// ---- application states

void QMMediaPlayerViewController::addNotification() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (QMMediaPlayerViewController::*handler)()) {
        notificationTokens_.push_back(
            center.addObserver(name, nullptr, [weak = weakSelf(), handler](const foundation::Notification&) {
                if (auto self = weak.lock()) ((*self).*handler)();
            }));
    };
    observe(ui::kUIApplicationDidEnterBackgroundNotification,
            &QMMediaPlayerViewController::applicationDidEnterBackground);
    observe(ui::kUIApplicationWillResignActiveNotification, &QMMediaPlayerViewController::applicationWillResignActive);
    observe(ui::kUIApplicationDidBecomeActiveNotification, &QMMediaPlayerViewController::applicationDidBecomeActive);
}

void QMMediaPlayerViewController::removeNotification() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (auto token : notificationTokens_) center.removeObserver(token);
    notificationTokens_.clear();
    if (reachability_) {
        reachability_->setStatusChangedHandler(nullptr);
        reachability_->stopNotifier();
    }
}

void QMMediaPlayerViewController::applicationWillResignActive() {
    if (isAirPlayActive() || wwanWarningView_) return;
    QM_LOG_INFO("Application will resign active, curren media player will be paused");
    isWillResignActive_ = true;
    if (mediaPlayer_) mediaPlayer_->pause();
}

void QMMediaPlayerViewController::applicationDidEnterBackground() {
    if (isAirPlayActive() || wwanWarningView_) return;
    QM_LOG_INFO("Application did enter background");
    isDidEnterBackground_ = true;
    savePlayUrlWhenPlayerEnterBackground(currentStreamItem_);
    if (bufferingNumbers_ > 0) --bufferingNumbers_;
}

void QMMediaPlayerViewController::applicationDidBecomeActive() {
    if (isAirPlayActive() || wwanWarningView_) return;
    QM_LOG_INFO("Application did recome active...");
    updateSoundViewComponents();
    if (isDidEnterBackground_ && currentStreamItem_ && currentStreamItem_->preferredSchedulingStreamURL())
        dealWithPlayUrlWhenPlayerBecomeActive();
    if (!isDidEnterBackground_ && !isManMadePause_ && !isAddtionView_ && mediaPlayer_) mediaPlayer_->play();
    isDidEnterBackground_ = false;
    isWillResignActive_ = false;
}

// ---- the stream across the background

void QMMediaPlayerViewController::savePlayUrlWhenPlayerEnterBackground(const std::shared_ptr<QMMediaPlayerItem>& item) {
    if (!item || !item->preferredSchedulingStreamURL()) return;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%f", foundation::Date::now().secondsSince1970);
    std::map<std::string, std::string> stored{{kVideoTypeKey, item->type() == QMMediaStreamTypeVOD ? "video" : "live"},
                                              {kPlayURLKey, *item->preferredSchedulingStreamURL()},
                                              {kTimeStampKey, stamp}};
    // The page keeps its own copy: the defaults hold one slot for the whole
    // application, which another page going to the background overwrites.
    storedPlayURL_ = stored;
    foundation::PropertyList::Dictionary dictionary;
    for (const auto& [key, value] : stored) dictionary[key] = foundation::PropertyList(value);
    auto& defaults = foundation::UserDefaults::standard();
    defaults.removeObjectForKey(kStorageURLDictionaryKey);
    defaults.setObject(foundation::PropertyList(dictionary), kStorageURLDictionaryKey);
    defaults.synchronize();
}

void QMMediaPlayerViewController::dealWithPlayUrlWhenPlayerBecomeActive() {
    if (!storedPlayURL_) return;
    const auto& stored = *storedPlayURL_;
    const auto stamp = stored.find(kTimeStampKey);
    const auto type = stored.find(kVideoTypeKey);
    if (stamp == stored.end() || type == stored.end()) return;
    const auto now = static_cast<int64_t>(foundation::Date::now().secondsSince1970);
    const auto elapsed = now - static_cast<int64_t>(std::strtod(stamp->second.c_str(), nullptr));
    const auto url = stored.find(kPlayURLKey);
    const std::string schedulingURL = url == stored.end() ? "" : url->second;
    if (type->second == "video") restartStoredStream(true, elapsed, schedulingURL);
    if (type->second == "live") restartStoredStream(false, elapsed, schedulingURL);
}

void QMMediaPlayerViewController::restartStoredStream(bool video, int64_t elapsed, const std::string& schedulingURL) {
    if (!mediaPlayer_) return;
    const int64_t renewAfter = video ? kVideoRenewAfter : kLiveRenewAfter;
    auto service = QMMediaPlayerInfrastructureContext::cloudService();
    // The engine keeps one current stream for the whole process: its play
    // URL is this page's only while the engine still serves this page's stream.
    std::optional<std::string> playURL;
    if (service && !schedulingURL.empty()) {
        const auto current = service->currentSchedulingURL();
        if (current && current->rfind(schedulingURL, 0) == 0) playURL = service->currentPlayURL();
    }
    if (elapsed < renewAfter && playURL && !playURL->empty()) {
        if (video)
            mediaPlayer_->restartToPlayVideoUrl(*playURL, mediaPlayer_->currentPlaybackTime(), std::nullopt);
        else
            mediaPlayer_->restartToPlayLiveUrl(*playURL, std::nullopt);
        keepRestoredStreamPausedIfNeeded();
        return;
    }
    if (!schedulingURL.empty()) renewStoredStream(video, schedulingURL);
}

void QMMediaPlayerViewController::renewStoredStream(bool video, const std::string& schedulingURL) {
    std::weak_ptr<QMMediaPlayer> weakPlayer = mediaPlayer_;
    // The engine exchange blocks until it answers: never on the main loop.
    foundation::DispatchQueue::global().async([weak = weakSelf(), weakPlayer, video, schedulingURL] {
        auto service = QMMediaPlayerInfrastructureContext::cloudService();
        if (!service) return;
        service->syncStreamURLWithSchedulingURL(
            schedulingURL, [&](const net::Error& error, const std::string& playURL) {
                foundation::RunLoop::main().post([weak, weakPlayer, video, error, playURL] {
                    auto self = weak.lock();
                    auto player = weakPlayer.lock();
                    if (!self || !player || player != self->mediaPlayer_ || playURL.empty()) return;
                    if (video)
                        player->restartToPlayVideoUrl(playURL, player->currentPlaybackTime(), error);
                    else
                        player->restartToPlayLiveUrl(playURL, error);
                    self->keepRestoredStreamPausedIfNeeded();
                });
            });
    });
}

void QMMediaPlayerViewController::keepRestoredStreamPausedIfNeeded() {
    const bool maskShown = maskView_ && maskView_->superview();
    if ((isManMadePause_ || isAddtionView_ || maskShown) && mediaPlayer_) mediaPlayer_->pause();
}

// ---- the stall complaint

void QMMediaPlayerViewController::showSubmitBufferAlertView() {
    auto alert =
        std::make_shared<ui::AlertController>(kBufferAlertTitle, kBufferAlertMessage, ui::AlertControllerStyle::Alert);
    alert->addAction(std::make_shared<ui::AlertAction>("取消", ui::AlertActionStyle::Cancel));
    std::weak_ptr<ui::AlertController> weakAlert = alert;
    alert->addAction(std::make_shared<ui::AlertAction>(
        "提交", ui::AlertActionStyle::Default, [weak = weakSelf(), weakAlert](ui::AlertAction&) {
            auto self = weak.lock();
            auto shown = weakAlert.lock();
            if (!self) return;
            std::string number;
            if (shown && !shown->textFields().empty()) number = shown->textFields().front()->text();
            self->fetchRVNInfoWithContactNumber(number);
            self->isAlreadySubmitBuffering_ = true;
            self->mediaPlayerNavigationBar_->bufferButton()->setHidden(true);
            self->mediaPlayerNavigationBar_->setNeedsUpdateConstraints();
        }));
    alert->addTextField([](ui::TextField& field) { field.setKeyboardType(ui::KeyboardType::NumberPad); });
    presentViewController(alert, true);
}
