#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"

#include <cmath>
#include <sstream>
#include <utility>

#include "QMMediaPlayerKit/Classes/Core/AVPlayerQMMediaPlayerKit.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDisplay.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaSessionVolume.h"
#include "QMMediaPlayerKit/Classes/Core/QMProviderAnswerMailbox.h"
#include "QMMediaPlayerKit/Classes/Core/QMZentoRVNStreamProviderImplementation.h"
#include "platform/av/AudioSession.h"
#include "platform/av/Player.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

using Callback = QMMediaPlayerDelegate::Callback;

// The registrations the player holds on its AV objects and the notification
// centre, so that each can be taken back exactly.
struct QMMediaPlayer::Observation {
    std::vector<foundation::KeyValueObservable::Token> item;
    std::vector<foundation::KeyValueObservable::Token> player;
    std::weak_ptr<av::PlayerItem> observedItem;
    // The item's address, the sender filter of its notifications.
    const av::PlayerItem* itemAddress = nullptr;
    std::weak_ptr<av::Player> observedPlayer;
    bool notifications = false;
};

namespace {

std::string seconds(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

foundation::DispatchQueue& QMMediaPlayerProcessingQueue() {
    static foundation::DispatchQueue queue("com.korvanta.qmmediaplayer.processing",
                                           foundation::DispatchQueue::Kind::Concurrent);
    return queue;
}

foundation::DispatchQueue& QMMediaPlayerEngineAskQueue() {
    static foundation::DispatchQueue queue("qm-engine-asks", foundation::DispatchQueue::Kind::OwnThread);
    return queue;
}

std::shared_ptr<QMMediaPlayer> QMMediaPlayer::create(std::shared_ptr<QMMediaStreamProvider> provider) {
    if (!provider) provider = QMZentoRVNStreamProviderImplementation::provider();
    return std::shared_ptr<QMMediaPlayer>(new QMMediaPlayer(std::move(provider)));
}

QMMediaPlayer::QMMediaPlayer(std::shared_ptr<QMMediaStreamProvider> provider)
    : mediaStreamProvider_(std::move(provider)),
      newestAsk_(std::make_shared<std::atomic<uint64_t>>(0)),
      answers_(std::make_shared<QMProviderAnswerMailbox>()),
      observation_(std::make_unique<Observation>()) {}

QMMediaPlayer::~QMMediaPlayer() { invalidate(); }

void QMMediaPlayer::setDelegate(const std::shared_ptr<QMMediaPlayerDelegate>& delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
}

void QMMediaPlayer::setDisplayView(const std::shared_ptr<QMMediaPlayerDisplay>& view) {
    displayView_ = view;
    if (view) view->setPlayer(shared_from_this());
}

std::shared_ptr<QMMediaPlayerDelegate> QMMediaPlayer::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

std::shared_ptr<QMMediaPlayerDelegate> QMMediaPlayer::delegateFor(Callback callback) const {
    auto held = delegate();
    return held && held->respondsTo(callback) ? held : nullptr;
}

double QMMediaPlayer::currentItemDuration() const {
    return videoPlayer_ ? AVPlayerQMMediaPlayerKit::currentItemDuration(*videoPlayer_) : 0;
}

double QMMediaPlayer::currentPlaybackTime() const {
    if (!currentPlayerItem_) return 0;
    const av::MediaTime time = currentPlayerItem_->currentTime();
    return time.isNumeric() ? time.seconds() : 0;
}

double QMMediaPlayer::availableDuration() const {
    if (!currentPlayerItem_ || currentPlayerItem_->loadedTimeRanges().empty()) return 0;
    const av::TimeRange& range = currentPlayerItem_->loadedTimeRanges().front();
    return static_cast<float>(range.start) + static_cast<float>(range.duration);
}

bool QMMediaPlayer::airPlayVideoActive() const { return videoPlayer_ && videoPlayer_->externalPlaybackActive(); }

bool QMMediaPlayer::changeState(QMMediaPlayerState to) {
    auto held = delegateFor(Callback::DidChangeState);
    if (!held) return false;
    held->didChangeStateFrom(*this, currentPlayState(), to);
    setCurrentPlayState(to);
    return true;
}

void QMMediaPlayer::sendToDelegateOnProcessingQueue(std::function<void(QMMediaPlayer&, QMMediaPlayerDelegate&)> call) {
    std::weak_ptr<QMMediaPlayer> weak = weak_from_this();
    QMMediaPlayerProcessingQueue().async([weak, call = std::move(call)] {
        auto player = weak.lock();
        auto held = player ? player->delegate() : nullptr;
        if (held) call(*player, *held);
    });
}

void QMMediaPlayer::reportError(long code, const std::string& description) {
    if (!delegateFor(Callback::DidBecomeInvalid)) return;
    net::Error error{kErrorDomain, code, {}};
    if (!description.empty()) error.userInfo[net::kErrorDescriptionKey] = description;
    sendToDelegateOnProcessingQueue(
        [error](QMMediaPlayer& player, QMMediaPlayerDelegate& held) { held.didBecomeInvalidWithError(player, error); });
    setCurrentPlayState(QMMediaPlayerStateFailed);
}

void QMMediaPlayer::play() {
    if (currentPlayState() == QMMediaPlayerStateFailed || !videoPlayer_) return;
    if (isReportedBeginToPlay()) {
        submitPlayerStatisticsWithType(3, currentStreamItem_, userId_);
        resumeSDKAnalyticsHeartbeatTimer();
    }
    videoPlayer_->play();
    changeState(QMMediaPlayerStatePlaying);
}

void QMMediaPlayer::pause() {
    if (currentPlayState() == QMMediaPlayerStateFailed || !videoPlayer_) return;
    submitPlayerStatisticsWithType(2, currentStreamItem_, userId_);
    videoPlayer_->pause();
    invalidateSDKAnalyticsHeartbeatTimer();
    changeState(QMMediaPlayerStatePaused);
}

void QMMediaPlayer::seekToTime(double target) {
    const std::string item = currentStreamItem_ ? currentStreamItem_->description() : "(null)";
    if (std::isnan(target)) {
        QM_LOG_ERROR(item + ": seek to a time that is not a number refused");
        return;
    }
    setCurrentPlayState(QMMediaPlayerStateSeeking);
    const double duration = currentItemDuration();
    QM_LOG_INFO(item + ": seek to time " + seconds(target) + " total time " + seconds(duration));
    if (target == -1) {
        changeState(QMMediaPlayerStateFinished);
        return;
    }
    if (!videoPlayer_) return;
    // A target at or past the end shows the last second rather than ending the play.
    if (duration > 0 && target >= duration) target = std::max(0.0, duration - 1);
    std::weak_ptr<QMMediaPlayer> weak = weak_from_this();
    AVPlayerQMMediaPlayerKit::seekToTimeInSeconds(*videoPlayer_, target, [weak](bool finished) {
        auto player = weak.lock();
        if (!player) return;
        if (auto held = player->delegateFor(Callback::DidChangeState))
            held->didChangeStateFrom(*player, QMMediaPlayerStateSeeking,
                                     finished ? QMMediaPlayerStatePlaying : QMMediaPlayerStateStalled);
    });
}

void QMMediaPlayer::addPlayItemObserver() {
    if (!currentPlayerItem_) return;
    removePlayItemObserver();
    av::PlayerItem& item = *currentPlayerItem_;
    using KVO = foundation::KeyValueObservable;
    const unsigned options = KVO::New | KVO::Initial;
    auto& tokens = observation_->item;
    tokens.push_back(item.addObserver(this, "status", options, [this](const foundation::KeyValueChange& change) {
        if (auto status = std::any_cast<int>(&change.newValue)) itemStatusChanged(*status);
    }));
    tokens.push_back(item.addObserver(this, "playbackBufferEmpty", options,
                                      [this](const foundation::KeyValueChange&) { itemBufferEmptyChanged(); }));
    tokens.push_back(
        item.addObserver(this, "playbackLikelyToKeepUp", options, [this](const foundation::KeyValueChange& change) {
            if (auto likely = std::any_cast<bool>(&change.newValue)) itemLikelyToKeepUpChanged(*likely);
        }));
    observation_->observedItem = currentPlayerItem_;
    observation_->itemAddress = &item;
    // Only this player's own item: another player's end is not ours.
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, av::PlayerItem::kDidPlayToEndTimeNotification, &item,
                       [this](const foundation::Notification&) { playerItemDidPlayToEndTime(); });
    center.addObserver(this, av::PlayerItem::kFailedToPlayToEndTimeNotification, &item,
                       [this](const foundation::Notification&) { playerItemFailToPlayToEndTime(); });
}

void QMMediaPlayer::removePlayItemObserver() {
    if (auto item = observation_->observedItem.lock())
        for (auto token : observation_->item) item->removeObserver(token);
    if (observation_->itemAddress) {
        auto& center = foundation::NotificationCenter::defaultCenter();
        center.removeObserver(this, av::PlayerItem::kDidPlayToEndTimeNotification, observation_->itemAddress);
        center.removeObserver(this, av::PlayerItem::kFailedToPlayToEndTimeNotification, observation_->itemAddress);
    }
    observation_->item.clear();
    observation_->observedItem.reset();
    observation_->itemAddress = nullptr;
}

void QMMediaPlayer::addPlayerObserver() {
    if (!videoPlayer_) return;
    removePlayerObserver();
    using KVO = foundation::KeyValueObservable;
    auto& tokens = observation_->player;
    tokens.push_back(videoPlayer_->addObserver(this, "externalPlaybackActive", KVO::New,
                                               [this](const foundation::KeyValueChange& change) {
                                                   if (auto active = std::any_cast<bool>(&change.newValue))
                                                       externalPlaybackChanged(*active);
                                               }));
    tokens.push_back(videoPlayer_->addObserver(
        this, "currentItem", KVO::New | KVO::Initial, [this](const foundation::KeyValueChange& change) {
            auto item = std::any_cast<std::shared_ptr<av::PlayerItem>>(&change.newValue);
            if (item && *item && displayView_) displayView_->prepareToDisplay();
        }));
    tokens.push_back(videoPlayer_->addObserver(this, "error", KVO::New | KVO::Old,
                                               [this](const foundation::KeyValueChange&) { playerErrorChanged(); }));
    observation_->observedPlayer = videoPlayer_;
}

void QMMediaPlayer::removePlayerObserver() {
    if (auto player = observation_->observedPlayer.lock())
        for (auto token : observation_->player) player->removeObserver(token);
    observation_->player.clear();
    observation_->observedPlayer.reset();
}

void QMMediaPlayer::addNotificationObservers() {
    if (observation_->notifications) return;
    observation_->notifications = true;
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, QMMediaSessionVolume::kRouteDidChangeNotification, nullptr,
                       [this](const foundation::Notification& note) { playerAudioSessionRouteDidChange(note); });
    center.addObserver(this, QMMediaSessionVolume::kVolumeDidChangeNotification, nullptr,
                       [this](const foundation::Notification& note) { playerAudioSessionVolumeDidChange(note); });
}

void QMMediaPlayer::removeNotificationObservers() {
    if (!observation_->notifications) return;
    observation_->notifications = false;
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.removeObserver(this, QMMediaSessionVolume::kRouteDidChangeNotification);
    center.removeObserver(this, QMMediaSessionVolume::kVolumeDidChangeNotification);
}

void QMMediaPlayer::itemStatusChanged(int status) {
    switch (status) {
        case av::ItemStatusFailed: {
            const auto& error = currentPlayerItem_ ? currentPlayerItem_->error() : std::nullopt;
            reportError(kErrorItemFailed, error ? error->description : "");
            break;
        }
        case av::ItemStatusReadyToPlay:
            if (auto seek = std::exchange(seekWhenReady_, nullptr)) seek();
            prepareProgressTimeObserver();
            if (delegateFor(Callback::WillPlayMediaItem)) {
                sendToDelegateOnProcessingQueue(
                    [item = currentStreamItem_](QMMediaPlayer& player, QMMediaPlayerDelegate& held) {
                        held.willPlayMediaItem(player, item);
                    });
                setCurrentPlayState(QMMediaPlayerStatePlaying);
            }
            if (!isReportedBeginToPlay()) {
                submitBigdata(Report::BeginToPlay);
                submitPlayerStatisticsWithType(1, currentStreamItem_, userId_);
                startToStatisticHeartBeatTimerWithItem(currentStreamItem_, userId_);
                isReportedBeginToPlay_ = true;
            }
            break;
        default: setCurrentPlayState(QMMediaPlayerStateUnknown); break;
    }
}

void QMMediaPlayer::itemBufferEmptyChanged() { changeState(QMMediaPlayerStateBuffering); }

void QMMediaPlayer::itemLikelyToKeepUpChanged(bool likely) {
    auto held = delegateFor(Callback::DidChangeState);
    if (!held) return;
    if (likely) {
        changeState(QMMediaPlayerStatePlaying);
        submitBigdata(Report::FinishToBlock);
        return;
    }
    const QMMediaPlayerState before = currentPlayState();
    held->didChangeStateFrom(*this, before, QMMediaPlayerStateStalled);
    if (before == QMMediaPlayerStatePlaying) submitBigdata(Report::BeginToBlock);
    setCurrentPlayState(QMMediaPlayerStateStalled);
}

void QMMediaPlayer::externalPlaybackChanged(bool active) {
    if (!delegateFor(Callback::DidChangeAirPlayState)) return;
    sendToDelegateOnProcessingQueue([state = active ? 0 : 1](QMMediaPlayer& player, QMMediaPlayerDelegate& held) {
        held.didChangeAirPlayState(player, state);
    });
}

void QMMediaPlayer::playerErrorChanged() {
    const auto& error = videoPlayer_ ? videoPlayer_->error() : std::nullopt;
    reportError(kErrorPlayerFailed, error ? error->description : "");
}

void QMMediaPlayer::playerItemDidPlayToEndTime() {
    changeState(QMMediaPlayerStateFinished);
    if (auto held = delegateFor(Callback::DidVideoPlayToEnd)) held->didVideoPlayToEnd(*this, currentStreamItem_);
    submitBigdata(Report::FinishToPlay);
    submitPlayerStatisticsWithType(4, currentStreamItem_, userId_);
}

void QMMediaPlayer::playerItemFailToPlayToEndTime() { changeState(QMMediaPlayerStateFailed); }

void QMMediaPlayer::playerAudioSessionRouteDidChange(const foundation::Notification& notification) {
    const std::string* route = notification.info<std::string>("state");
    if (!route) return;
    if (*route == av::AudioSession::kRouteSpeaker) {
        QM_LOG_INFO("Current device detected user using speaker route");
        changeState(QMMediaPlayerStatePaused);
    } else if (*route == av::AudioSession::kRouteHeadphone) {
        QM_LOG_INFO("Current device detected user plugs in headphone");
        if (delegateFor(Callback::DidChangeState) && currentPlayState() == QMMediaPlayerStatePaused) play();
    }
}

void QMMediaPlayer::playerAudioSessionVolumeDidChange(const foundation::Notification& notification) {
    const float* volume = notification.info<float>("state");
    auto held = delegateFor(Callback::DidChangeOutputVolume);
    if (volume && held) held->didChangeOutputVolume(*this, *volume);
}

void QMMediaPlayer::prepareProgressTimeObserver() {
    if (!videoPlayer_ || !videoPlayer_->currentItem() || timeObserver_) return;
    // A live stream's indefinite duration counts as known.
    if (!videoPlayer_->currentItem()->duration().isValid()) return;
    std::weak_ptr<QMMediaPlayer> weak = weak_from_this();
    timeObserver_ = videoPlayer_->addPeriodicTimeObserver(
        av::MediaTime::fromSeconds(kProgressInterval, av::MediaTime::kNanoscale), [weak](av::MediaTime time) {
            if (auto player = weak.lock()) player->progressTick(time.isNumeric() ? time.seconds() : -1);
        });
}

void QMMediaPlayer::removeProgressTimeObserver() {
    if (timeObserver_ && videoPlayer_) videoPlayer_->removeTimeObserver(*timeObserver_);
    timeObserver_.reset();
}

void QMMediaPlayer::progressTick(double position) {
    if (auto held = delegateFor(Callback::DidArriveProgressTime)) {
        canMoveProgress_ = true;
        held->didArriveProgressTime(*this, position, availableDuration());
    }
    auto held = delegateFor(Callback::DidArriveTimeShiftIntervalTime);
    if (!held || !currentStreamItem_ || !currentStreamItem_->liveStartTime()) return;
    const foundation::Date serverNow = foundation::Date::now().addingTimeInterval(-timeDifference());
    held->didArriveTimeShiftIntervalTime(*this, serverNow.timeIntervalSince(*currentStreamItem_->liveStartTime()));
}
