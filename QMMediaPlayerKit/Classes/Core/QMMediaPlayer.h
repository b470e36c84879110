#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDelegate.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerState.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamProvider.h"
#include "platform/net/NetError.h"

namespace av {
class Player;
class PlayerItem;
}  // namespace av
namespace foundation {
class DispatchQueue;
class Timer;
struct Notification;
}  // namespace foundation
class QMMediaPlayerItem;
class QMMediaPlayerDisplay;
class QMProviderAnswerMailbox;
struct QMMediaPlayerSDKEventDetails;

// The one concurrent queue of every player's ready, error and external
// playback reports.
foundation::DispatchQueue& QMMediaPlayerProcessingQueue();
// The one queue on which every player asks its provider, on a thread of its
// own: an ask waits as long as the engine takes, and the engine keeps one
// stream at a time, so asks go to it one after another, newest last.
foundation::DispatchQueue& QMMediaPlayerEngineAskQueue();

// The kit's player over the AV player. The player page makes one per play
// request, loads it once, may switch quality, shift in time and restart it,
// and invalidates it before letting it go. It watches the AV player and its
// item and reports states, errors, the end and a half-second progress clock
// to its delegate; it reports every play to the playback tracker and, for a
// signed-in user, to the play-statistics interface.
//
// Operations run on the main loop (the AV player's thread). A load, a
// quality switch and a time shift ask their provider on the engine ask queue
// and install the answer on the main loop; only the newest ask is sent and
// only its answer counts. From the ask until its answer, the installed item
// reads nothing: a live item would reload its playlist from the engine, and
// the engine, keeping one stream, would close the one being asked for. The
// state and the flags other threads read are atomics.
class QMMediaPlayer : public std::enable_shared_from_this<QMMediaPlayer> {
public:
    static constexpr const char* kErrorDomain = "com.korvanta.qmmediaplayer.error";
    static constexpr long kErrorItemFailed = -8006;
    static constexpr long kErrorPlayerFailed = -8005;
    // Engine codes the player acts on: the stream is refused (the engine is
    // told to stop it), and a warning that plays on.
    static constexpr long kRvnCodeRefused = 444;
    static constexpr long kRvnCodeWarning = 445;
    // Seconds between progress ticks.
    static constexpr double kProgressInterval = 0.5;
    // Seconds between periodic play statistics.
    static constexpr double kStatisticInterval = 300;

    // Without a provider the player uses the engine provider.
    static std::shared_ptr<QMMediaPlayer> create(std::shared_ptr<QMMediaStreamProvider> provider = nullptr);
    ~QMMediaPlayer();
    QMMediaPlayer(const QMMediaPlayer&) = delete;
    QMMediaPlayer& operator=(const QMMediaPlayer&) = delete;

    // Held weakly: a delegate that is gone gets nothing.
    void setDelegate(const std::shared_ptr<QMMediaPlayerDelegate>& delegate);
    std::shared_ptr<QMMediaPlayerDelegate> delegate() const;

    // The view the picture shows in; the player makes itself the view's
    // player and has it show every new AV item.
    void setDisplayView(const std::shared_ptr<QMMediaPlayerDisplay>& view);
    std::shared_ptr<QMMediaPlayerDisplay> displayView() const { return displayView_; }

    std::shared_ptr<QMMediaStreamProvider> mediaStreamProvider() const { return mediaStreamProvider_; }
    std::shared_ptr<av::Player> videoPlayer() const { return videoPlayer_; }
    std::shared_ptr<av::PlayerItem> currentPlayerItem() const { return currentPlayerItem_; }
    // The quality last asked for; after a failed ask, the one installed again.
    std::shared_ptr<QMMediaPlayerItem> currentStreamItem() const { return currentStreamItem_; }
    const std::string& userId() const { return userId_; }

    QMMediaPlayerState currentPlayState() const { return currentPlayState_.load(); }
    // The player page sets it too.
    void setCurrentPlayState(QMMediaPlayerState state) { currentPlayState_.store(state); }
    // True once a progress tick reached the delegate for the current item.
    bool canMoveProgress() const { return canMoveProgress_.load(); }
    // Seconds the device clock is ahead of the server's.
    double timeDifference() const { return timeDifference_.load(); }
    void setTimeDifference(double seconds) { timeDifference_.store(seconds); }
    int32_t currentTimeshiftPosition() const { return currentTimeshiftPosition_; }
    bool isReportedBeginToPlay() const { return isReportedBeginToPlay_.load(); }

    double currentItemDuration() const;
    // Seconds; 0 when the time is not known.
    double currentPlaybackTime() const;
    // End of the first loaded range; 0 without one.
    double availableDuration() const;
    bool airPlayVideoActive() const;

    void play();
    void pause();
    // -1 means the end. A target at or past the duration seeks to one second
    // before it; NaN is refused.
    void seekToTime(double seconds);

    // A new play: keeps the user id and the item, then loads.
    void prepareToStream(const std::shared_ptr<QMMediaPlayerItem>& item, double fromDuration, const std::string& uid);
    void loadStream(const std::shared_ptr<QMMediaPlayerItem>& item, double fromDuration, const std::string& uid);
    // Another quality of the same resource; an on-demand stream keeps its position.
    void switchToStream(const std::shared_ptr<QMMediaPlayerItem>& item);
    // Seconds back from the live edge; 0 returns to the edge. Live streams only.
    void timeshiftPlayer(int32_t seconds);
    // Tells the engine to stop the stream of the last ask, on the engine ask
    // queue: after the asks queued before, before those queued after, and
    // without the main loop waiting. The engine answers an ask for a stream
    // it still keeps from that stream, a failed one with the failure it
    // stored, so the same ask reaches the scheduler again only once stopped.
    void stopStream();
    void restartToPlayVideoUrl(const std::string& url, double currentTime, const std::optional<net::Error>& error);
    void restartToPlayLiveUrl(const std::string& url, const std::optional<net::Error>& error);
    // Acts on the engine's refusal and warning codes and on a failed
    // exchange; true when the load must stop here.
    bool handleRvnError(const std::optional<net::Error>& error);
    // The tracker's query text for the provider; nullopt without a tracker configuration.
    std::optional<std::string> fetchBasicUrlWithMetadata(const QMMediaPlayerItem& item) const;
    // Ends the play; also run when the player goes.
    void invalidate();

    // Tracker reporting.
    QMMediaPlayerSDKEventDetails getQMMediaPlayerSDKEventDetails(const QMMediaPlayerItem& item) const;
    void startToSDKHeartBeatTimer();
    void resumeSDKAnalyticsHeartbeatTimer();
    // Stops the heartbeats and sends the seconds played since the last one.
    void invalidateSDKAnalyticsHeartbeatTimer();
    // Stops the heartbeats without sending anything.
    void invalidateAnalyticsHeartbeatTimer();
    void submitPlayerSDKAnalyticsReporterHeartbeatWithPlayDuration(double seconds, const QMMediaPlayerItem& item);

    // Play statistics: 1 begun, 2 pause, 3 play again, 4 end, 5 periodic, 6 invalidated.
    void submitPlayerStatisticsWithType(int type, const std::shared_ptr<QMMediaPlayerItem>& item,
                                        const std::string& uid);
    void startToStatisticHeartBeatTimerWithItem(const std::shared_ptr<QMMediaPlayerItem>& item, const std::string& uid);
    void invalidateStatisticHeartbeatTimer();
    // The statistics URL for the bundle identifier; nullopt when the
    // identifier or the item does not allow sending.
    static std::optional<std::string> statisticsURL(const std::string& bundleIdentifier, int type,
                                                    const QMMediaPlayerItem& item, const std::string& uid);
    bool hasStatisticHeartbeatTimer() const;

private:
    enum class Report { Init, SwitchStream, BeginToPlay, BeginToBlock, FinishToBlock, FinishToPlay, Invalidate };
    struct Observation;

    explicit QMMediaPlayer(std::shared_ptr<QMMediaStreamProvider> provider);

    // Observation of the item and the player, audio notifications, clock.
    void addPlayItemObserver();
    void removePlayItemObserver();
    void addPlayerObserver();
    void removePlayerObserver();
    void addNotificationObservers();
    void removeNotificationObservers();
    void prepareProgressTimeObserver();
    void removeProgressTimeObserver();

    void itemStatusChanged(int status);
    void itemBufferEmptyChanged();
    void itemLikelyToKeepUpChanged(bool likely);
    void externalPlaybackChanged(bool active);
    void playerErrorChanged();
    void playerItemDidPlayToEndTime();
    void playerItemFailToPlayToEndTime();
    void playerAudioSessionRouteDidChange(const foundation::Notification& notification);
    void playerAudioSessionVolumeDidChange(const foundation::Notification& notification);
    void progressTick(double seconds);

    // Reports (current, to) and stores it; nothing when the delegate does
    // not take state changes.
    bool changeState(QMMediaPlayerState to);
    // Runs the call on the processing queue with the delegate present then.
    void sendToDelegateOnProcessingQueue(std::function<void(QMMediaPlayer&, QMMediaPlayerDelegate&)> call);
    std::shared_ptr<QMMediaPlayerDelegate> delegateFor(QMMediaPlayerDelegate::Callback callback) const;
    void reportError(long code, const std::string& description);

    // Loading.
    using ProviderAnswer =
        std::function<void(QMMediaPlayer&, const std::optional<net::Error>&, const std::shared_ptr<av::PlayerItem>&)>;
    // The answer comes back on the main loop, and not at all once a newer
    // ask or invalidate has come.
    void askProviderOffMainLoop(const std::shared_ptr<QMMediaPlayerItem>& item, ProviderAnswer answer);
    void didLoad(const std::optional<net::Error>& error, const std::shared_ptr<av::PlayerItem>& item,
                 double fromDuration);
    void didSwitch(const std::optional<net::Error>& error, const std::shared_ptr<av::PlayerItem>& item,
                   std::optional<double> seekTo);
    void installItem(const std::shared_ptr<av::PlayerItem>& item);
    // A new item is in: what it plays is the quality and shift asked for.
    void rememberInstalledStream();
    // The installed item stops reading until the ask in flight is answered.
    void holdInstalledItem();
    // After a failed ask: the installed item's quality and shift count again,
    // and the item reads on unless the failure ended the play.
    void returnToInstalledStream(bool readsOn);
    // Seeks once the current item can seek: now, or when it becomes ready.
    void whenReady(std::function<void()> seek);
    void restart(const std::string& url, const std::optional<net::Error>& error);
    void submitBigdata(Report report);

    std::shared_ptr<QMMediaStreamProvider> mediaStreamProvider_;
    std::shared_ptr<QMMediaPlayerDisplay> displayView_;
    std::shared_ptr<av::Player> videoPlayer_;
    std::shared_ptr<av::PlayerItem> currentPlayerItem_;
    std::shared_ptr<QMMediaPlayerItem> currentStreamItem_;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<QMMediaPlayerDelegate> delegate_;
    std::string userId_;
    std::atomic<QMMediaPlayerState> currentPlayState_{QMMediaPlayerStateIdle};
    std::atomic<bool> canMoveProgress_{false};
    std::atomic<double> timeDifference_{0};
    int32_t currentTimeshiftPosition_ = 0;
    // Counts the provider asks; main loop only.
    uint64_t providerAsks_ = 0;
    // The newest ask, as the engine ask queue reads it: an older one waiting
    // its turn is never sent, and an older answer's item never reads.
    std::shared_ptr<std::atomic<uint64_t>> newestAsk_;
    // What the installed item plays, and whether it waits for an ask.
    std::shared_ptr<QMMediaPlayerItem> installedStreamItem_;
    int32_t installedTimeshiftPosition_ = 0;
    bool installedItemHeld_ = false;
    // The answer made off the main loop, until the main loop takes it.
    std::shared_ptr<QMProviderAnswerMailbox> answers_;
    std::atomic<bool> isReportedBeginToPlay_{false};
    std::optional<uint64_t> timeObserver_;
    std::function<void()> seekWhenReady_;
    std::unique_ptr<Observation> observation_;

    std::shared_ptr<foundation::Timer> fifteenSecondsTimer_;
    std::shared_ptr<foundation::Timer> oneMinuteTimer_;
    std::shared_ptr<foundation::Timer> threeMinuteTimer_;
    std::shared_ptr<foundation::Timer> fiveMinuteTimer_;
    // Play position at the last tracker heartbeat, "%f".
    std::optional<std::string> lastTime_;
};
