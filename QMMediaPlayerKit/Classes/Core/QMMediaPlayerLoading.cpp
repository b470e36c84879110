// The player's loads, stream changes, engine codes and teardown.
#include <sstream>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerBigDataConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKAnalyticsReporter.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKEventDetails.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaRecordTimeHelper.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamProvider.h"
#include "QMMediaPlayerKit/Classes/Core/QMProviderAnswerMailbox.h"
#include "platform/av/Player.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace {

QMMediaPlayerSDKAnalyticsReporter& reporter() { return QMMediaPlayerSDKAnalyticsReporter::sharedReporter(); }

std::string describe(const std::shared_ptr<QMMediaPlayerItem>& item) { return item ? item->description() : "(null)"; }

// Below 0 the exchange with the engine itself failed: nothing plays on.
bool endsThePlay(const std::optional<net::Error>& error) { return error && error->code < 0; }

}  // namespace

void QMMediaPlayer::prepareToStream(const std::shared_ptr<QMMediaPlayerItem>& item, double fromDuration,
                                    const std::string& uid) {
    userId_ = uid;
    currentStreamItem_ = item;
    loadStream(item, fromDuration, uid);
}

void QMMediaPlayer::loadStream(const std::shared_ptr<QMMediaPlayerItem>& item, double fromDuration,
                               const std::string&) {
    addNotificationObservers();
    if (reporter().shareAppConfiguration()) reporter().creatVideoPlay();
    isReportedBeginToPlay_ = false;
    currentTimeshiftPosition_ = 0;
    askProviderOffMainLoop(item, [fromDuration](QMMediaPlayer& player, const std::optional<net::Error>& error,
                                                const std::shared_ptr<av::PlayerItem>& playable) {
        player.didLoad(error, playable, fromDuration);
    });
    submitBigdata(Report::Init);
}

// The engine answers a load, a quality switch and a time shift alike only
// once its scheduler and the CDN have, which may take many seconds: the main
// loop must not wait for that, nor may the shared worker pool, so the ask
// waits on the engine ask queue's own thread. Asks go to the engine one at a
// time, and an ask that a newer one replaced while it waited its turn is not
// sent: the engine keeps one stream, and each ask closes the one before. The
// answer counts only while it is the player's newest ask and the player is
// still in use. It waits in the player's mailbox, not in the posted task: a
// task the stopped main loop never runs would otherwise keep its item for
// good.
void QMMediaPlayer::askProviderOffMainLoop(const std::shared_ptr<QMMediaPlayerItem>& item, ProviderAnswer answer) {
    if (!mediaStreamProvider_ || !item) return;
    holdInstalledItem();
    // An answer that lost to this ask stops reading before the engine hears it.
    answers_->clear();
    const uint64_t ask = ++providerAsks_;
    newestAsk_->store(ask);
    std::weak_ptr<QMMediaPlayer> weak = weak_from_this();
    std::weak_ptr<QMProviderAnswerMailbox> mailbox = answers_;
    QMMediaPlayerEngineAskQueue().async([provider = mediaStreamProvider_, item, timeshift = currentTimeshiftPosition_,
                                         parameter = fetchBasicUrlWithMetadata(*item), newest = newestAsk_, weak,
                                         mailbox, ask, answer = std::move(answer)] {
        if (newest->load() != ask) return;
        bool answered = false;
        provider->loadPlayableItemWithMetadata(
            item, timeshift, parameter,
            [newest, weak, mailbox, ask, answer, &answered](const std::optional<net::Error>& error,
                                                            const std::shared_ptr<av::PlayerItem>& playable) {
                answered = true;
                // An older answer's item goes here, before the next ask reaches the engine.
                if (newest->load() != ask) return;
                auto box = mailbox.lock();
                if (!box) return;  // the player is gone
                box->put({ask, error, playable});
                foundation::RunLoop::main().post([weak, ask, answer] {
                    auto player = weak.lock();
                    auto waiting = player ? player->answers_->take(ask) : std::nullopt;
                    if (waiting && player->providerAsks_ == ask) answer(*player, waiting->error, waiting->playable);
                });
            });
        // A provider that cannot ask (no scheduling URL) never answers: the
        // installed item reads on.
        if (!answered)
            foundation::RunLoop::main().post([weak, ask] {
                auto player = weak.lock();
                if (player && player->providerAsks_ == ask) player->returnToInstalledStream(true);
            });
    });
}

void QMMediaPlayer::holdInstalledItem() {
    if (!currentPlayerItem_ || installedItemHeld_) return;
    installedItemHeld_ = true;
    currentPlayerItem_->stopReading();
}

void QMMediaPlayer::rememberInstalledStream() {
    installedStreamItem_ = currentStreamItem_;
    installedTimeshiftPosition_ = currentTimeshiftPosition_;
    installedItemHeld_ = false;
}

void QMMediaPlayer::returnToInstalledStream(bool readsOn) {
    if (!currentPlayerItem_) return;
    currentStreamItem_ = installedStreamItem_;
    currentTimeshiftPosition_ = installedTimeshiftPosition_;
    if (!readsOn || !installedItemHeld_) return;
    installedItemHeld_ = false;
    currentPlayerItem_->resumeReading();
}

void QMMediaPlayer::didLoad(const std::optional<net::Error>& error, const std::shared_ptr<av::PlayerItem>& item,
                            double fromDuration) {
    const bool stop = handleRvnError(error);
    QMMediaRecordTimeHelper::sharedInstance().recordStartTimeWithKey("rvn_end_play");
    if (stop || !item || item == currentPlayerItem_) {
        returnToInstalledStream(!endsThePlay(error));
        return;
    }
    // A second load on the same player drops what the first one watched.
    removeProgressTimeObserver();
    removePlayerObserver();
    removePlayItemObserver();
    videoPlayer_ = av::Player::create();
    installItem(item);
    addPlayerObserver();
    addPlayItemObserver();
    if (fromDuration > 0)
        whenReady([this, fromDuration] {
            videoPlayer_->seekToTime(av::MediaTime::fromSeconds(fromDuration, av::MediaTime::kNanoscale));
        });
}

void QMMediaPlayer::installItem(const std::shared_ptr<av::PlayerItem>& item) {
    currentPlayerItem_ = item;
    rememberInstalledStream();
    seekWhenReady_ = nullptr;
    setCurrentPlayState(QMMediaPlayerStateIdle);
    canMoveProgress_ = false;
    videoPlayer_->replaceCurrentItem(item);
}

void QMMediaPlayer::switchToStream(const std::shared_ptr<QMMediaPlayerItem>& item) {
    const double position = currentPlaybackTime();
    currentStreamItem_ = item;
    askProviderOffMainLoop(item, [position](QMMediaPlayer& player, const std::optional<net::Error>& error,
                                            const std::shared_ptr<av::PlayerItem>& playable) {
        const auto& current = player.currentStreamItem_;
        const bool keepsPosition = current && current->type() == QMMediaStreamTypeVOD && position > 0;
        player.didSwitch(error, playable, keepsPosition ? std::optional<double>(position) : std::nullopt);
    });
    submitBigdata(Report::SwitchStream);
}

void QMMediaPlayer::timeshiftPlayer(int32_t seconds) {
    QM_LOG_INFO(describe(currentStreamItem_) + " seek timeshift to position " + std::to_string(seconds));
    currentTimeshiftPosition_ = seconds;
    if (!currentStreamItem_ || currentStreamItem_->type() != QMMediaStreamTypeLive) return;
    askProviderOffMainLoop(currentStreamItem_, [](QMMediaPlayer& player, const std::optional<net::Error>& error,
                                                  const std::shared_ptr<av::PlayerItem>& playable) {
        player.didSwitch(error, playable, std::nullopt);
    });
}

void QMMediaPlayer::stopStream() {
    if (!mediaStreamProvider_) return;
    QMMediaPlayerEngineAskQueue().async([provider = mediaStreamProvider_] { provider->cancelTasks(); });
}

void QMMediaPlayer::didSwitch(const std::optional<net::Error>& error, const std::shared_ptr<av::PlayerItem>& item,
                              std::optional<double> seekTo) {
    if (handleRvnError(error) || !item || item == currentPlayerItem_) {
        // A refused or empty answer leaves the old quality playing; a failed
        // exchange ends the play, and its item keeps only its last picture.
        returnToInstalledStream(!endsThePlay(error));
        return;
    }
    if (currentPlayerItem_) {
        removeProgressTimeObserver();
        removePlayItemObserver();
    }
    if (!videoPlayer_) {
        videoPlayer_ = av::Player::create();
        addPlayerObserver();
    }
    installItem(item);
    addPlayItemObserver();
    if (seekTo) whenReady([this, position = *seekTo] { seekToTime(position); });
}

void QMMediaPlayer::whenReady(std::function<void()> seek) {
    // The AV item drops a seek asked for before it knows its media.
    if (currentPlayerItem_ && currentPlayerItem_->status() == av::ItemStatusReadyToPlay) {
        seek();
    } else {
        seekWhenReady_ = std::move(seek);
    }
}

void QMMediaPlayer::restartToPlayVideoUrl(const std::string& url, double currentTime,
                                          const std::optional<net::Error>& error) {
    restart(url, error);
    if (!currentPlayerItem_ || currentPlayerItem_->url() != url || currentTime <= 0) return;
    whenReady([this, currentTime] {
        seekToTime(currentTime);
        play();
    });
}

void QMMediaPlayer::restartToPlayLiveUrl(const std::string& url, const std::optional<net::Error>& error) {
    restart(url, error);
    if (currentPlayerItem_ && currentPlayerItem_->url() == url) play();
}

void QMMediaPlayer::restart(const std::string& url, const std::optional<net::Error>& error) {
    if (handleRvnError(error) || url.empty()) return;
    auto item = av::PlayerItem::playerItemWithURL(url);
    if (!item) return;
    removePlayItemObserver();
    if (!videoPlayer_) {
        videoPlayer_ = av::Player::create();
        addPlayerObserver();
    }
    currentPlayerItem_ = item;
    rememberInstalledStream();
    seekWhenReady_ = nullptr;
    videoPlayer_->replaceCurrentItem(item);
    addPlayItemObserver();
}

bool QMMediaPlayer::handleRvnError(const std::optional<net::Error>& error) {
    const long code = error ? error->code : 0;
    const bool refused = code == kRvnCodeRefused;
    // The page must hear of a failed exchange rather than wait.
    const bool failed = endsThePlay(error);
    if (!refused && !failed && code != kRvnCodeWarning) return false;
    if (refused && mediaStreamProvider_) mediaStreamProvider_->cancelTasks();
    if (failed)
        QM_LOG_ERROR(describe(currentStreamItem_) + " failed to obtain a playable stream url, code " +
                     std::to_string(code));
    if (auto held = delegateFor(QMMediaPlayerDelegate::Callback::DidBecomeInvalid)) {
        held->didBecomeInvalidWithError(*this, *error);
        if (failed) setCurrentPlayState(QMMediaPlayerStateFailed);
    }
    return refused || failed;
}

std::optional<std::string> QMMediaPlayer::fetchBasicUrlWithMetadata(const QMMediaPlayerItem& item) const {
    auto configuration = reporter().shareAppConfiguration();
    if (!configuration || configuration->appName.empty() || configuration->version.empty()) return std::nullopt;
    std::string text = "&app_name=" + configuration->appName + "&app_ver=" + configuration->version;
    if (item.type() == QMMediaStreamTypeVOD) text += "&vid=" + item.streamID();
    if (item.type() == QMMediaStreamTypeLive) text += "&liveid=" + item.streamID();
    if (item.type() == QMMediaStreamTypeStation) text += "&station=" + item.assignedStreamName();
    if (auto playId = reporter().getPlayId()) text += "&uuid=" + *playId;
    return text;
}

void QMMediaPlayer::submitBigdata(Report report) {
    if (!reporter().shareAppConfiguration() || !currentStreamItem_) return;
    const QMMediaPlayerSDKEventDetails details = getQMMediaPlayerSDKEventDetails(*currentStreamItem_);
    switch (report) {
        case Report::Init: reporter().reportWillInitialize(details); break;
        case Report::SwitchStream: reporter().reportPlayerDidToggleSwitchStreamQualityWithDetails(details); break;
        case Report::BeginToPlay:
            startToSDKHeartBeatTimer();
            reporter().reportPlayerDidBeginToPlayWithDetails(details);
            break;
        case Report::BeginToBlock: reporter().reportPlayerDidBecomeBlockedWithDetails(details); break;
        case Report::FinishToBlock: reporter().reportPlayerDidFinishBlockedWithDetails(details); break;
        case Report::FinishToPlay: reporter().reportPlayerDidFinishPlayWithDetails(details); break;
        case Report::Invalidate: reporter().reportPlayerDidInterruptWithDetails(details); break;
    }
}

void QMMediaPlayer::invalidate() {
    // An ask waiting its turn is not sent, and one on its way plays nothing.
    newestAsk_->store(++providerAsks_);
    answers_->clear();
    if (mediaStreamProvider_) mediaStreamProvider_->cancelTasks();
    if (videoPlayer_ && currentPlayerItem_) {
        QM_LOG_INFO(describe(currentStreamItem_) +
                    " is finished or interrupted normally, mediaplayer will be invalidated");
        submitPlayerStatisticsWithType(6, currentStreamItem_, userId_);
        submitBigdata(Report::Invalidate);
        invalidateAnalyticsHeartbeatTimer();
        invalidateStatisticHeartbeatTimer();
        invalidateSDKAnalyticsHeartbeatTimer();
        videoPlayer_->setRate(0);
    }
    // Whatever was set up is taken back, so nothing can reach a player that is gone.
    invalidateAnalyticsHeartbeatTimer();
    invalidateStatisticHeartbeatTimer();
    removeProgressTimeObserver();
    removePlayerObserver();
    removePlayItemObserver();
    const bool hadItem = videoPlayer_ && currentPlayerItem_;
    if (videoPlayer_) videoPlayer_->replaceCurrentItem(nullptr);
    videoPlayer_.reset();
    currentPlayerItem_.reset();
    removeNotificationObservers();
    if (hadItem)
        QM_LOG_INFO(describe(currentStreamItem_) +
                    " has been finished or interupted normally, mediaplayer has been invalidated");
}
