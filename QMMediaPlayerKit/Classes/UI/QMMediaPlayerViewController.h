#pragma once
#include <memory>
#include <optional>
#include <string>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDelegate.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerState.h"
#include "platform/av/LoadOptions.h"
#include "platform/ui/ViewController.h"

class QMMediaPlayRequest;
class QMMediaPlayerItem;
class QMMediaPlayerView;
class QMMediaStreamSchedulingMetadata;
class QMMediaStreamSchedulingMetadataFetcher;
class QMMediaViewControllerDelegate;

// The player page the match, news and topic pages embed: it takes a play
// request, asks the stream-scheduling host for the request's qualities,
// picks one and plays it with a player object through the media engine,
// drawing the picture in its display view. For now the embedding interface
// only; the panels, gestures and tips grow here.
class QMMediaPlayerViewController : public ui::ViewController, public QMMediaPlayerDelegate {
public:
    static constexpr int kAppearenceStyleCompact = 0;
    static constexpr int kAppearenceStyleHD = 1;
    // currentMediaPlayerState of an item that has played to its end.
    static constexpr int kStateEnded = QMMediaPlayerStateFinished;
    // Seconds a later start waits, so that quick successive starts make one.
    static constexpr double kStartDelay = 0.5;
    // Error identifiers of the play road.
    static constexpr long kErrorNoIdentifier = 10;
    static constexpr long kErrorNoPlayableStream = 33;

    QMMediaPlayerViewController();
    ~QMMediaPlayerViewController() override;

    void loadView() override;

    // Fixed before the view loads.
    int appearenceStyle() const { return appearenceStyle_; }
    void setAppearenceStyle(int style) { appearenceStyle_ = style; }
    std::shared_ptr<QMMediaViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<QMMediaViewControllerDelegate>& delegate) { delegate_ = delegate; }
    // What the engine provider gives the AV player for each load.
    void setLoadOptions(const av::LoadOptions& options) { loadOptions_ = options; }

    // Keeps the request and plays it from the position (seconds) at the next
    // turn of the main loop the first time, kStartDelay later afterwards; a
    // start still waiting with the same position is replaced. A null request
    // replays the current one.
    void startToPlay(const std::shared_ptr<QMMediaPlayRequest>& request, double fromDuration = 0);
    // Cancels a waiting start and the qualities request and ends the player
    // object; the request stays.
    void stop();
    // Stops for good: a player that becomes ready later is dropped.
    void invalidate();
    bool isInvalidate() const { return invalidate_; }
    void play();
    void pause();
    // Seconds; 0 without a player object.
    double currentPlaybackTime() const;
    // Marks the player as covered by an overlay and pauses it.
    virtual void pauseByAdditionView();
    // Ends the overlay pause and resumes playback unless the user paused.
    virtual void playByAdditionView();
    void transitionToFullScreenModel(bool fullScreen) { isFullScreenController_ = fullScreen; }
    bool isFullScreenController() const { return isFullScreenController_; }
    // Whether the page offers its chat and bullet-comment switch.
    void setNeedsChatroomSwitch(bool needs) { needsChatroomSwitch_ = needs; }
    bool needsChatroomSwitch() const { return needsChatroomSwitch_; }

    const std::shared_ptr<QMMediaPlayRequest>& playRequest() const { return playRequest_; }
    const std::shared_ptr<QMMediaPlayer>& mediaPlayer() const { return mediaPlayer_; }
    const std::shared_ptr<QMMediaPlayerItem>& currentStreamItem() const { return currentStreamItem_; }
    // The player object's last state; Idle at each start, Failed on every error.
    QMMediaPlayerState currentMediaPlayerState() const { return currentMediaPlayerState_; }
    // The identifier of the last error of the play road, none before one.
    const std::optional<long>& lastErrorIdentifier() const { return lastErrorIdentifier_; }
    bool isCoveredByAdditionView() const { return coveredByAdditionView_; }
    bool isManMadePause() const { return isManMadePause_; }
    const std::shared_ptr<QMMediaPlayerView>& displayView() const { return displayView_; }

    // The quality to play: the stored preference of the kind, else the
    // kind's default ("mp4_800" on demand, "flv_1000" live), else the first;
    // the two last are stored as the new preference.
    static std::shared_ptr<QMMediaPlayerItem> chooseStreamItem(const QMMediaStreamSchedulingMetadata& metadata);

    // ---- player object events
    // The item is ready: it plays unless the user paused or an overlay covers the player.
    void willPlayMediaItem(QMMediaPlayer& player, const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void didChangeStateFrom(QMMediaPlayer& player, QMMediaPlayerState from, QMMediaPlayerState to) override;
    void didBecomeInvalidWithError(QMMediaPlayer& player, const net::Error& error) override;
    void didVideoPlayToEnd(QMMediaPlayer& player, const std::shared_ptr<QMMediaPlayerItem>& item) override;

protected:
    QMMediaPlayerState currentMediaPlayerState_ = QMMediaPlayerStateIdle;
    bool coveredByAdditionView_ = false;

private:
    void delayStartToPlayFromDuration(double position);
    void fetchStreamItem(const std::shared_ptr<QMMediaPlayer>& player, double position);
    void didFetchStreamItem(const std::shared_ptr<QMMediaPlayer>& player, double position,
                            const std::optional<net::Error>& error,
                            const std::shared_ptr<QMMediaStreamSchedulingMetadata>& metadata);
    void handleWithErrorState(long identifier);
    // Runs on the main loop while the player object is still the current one.
    void onMainFor(QMMediaPlayer& player, std::function<void(QMMediaPlayerViewController&)> work);

    int appearenceStyle_ = kAppearenceStyleCompact;
    std::weak_ptr<QMMediaViewControllerDelegate> delegate_;
    std::optional<av::LoadOptions> loadOptions_;
    std::shared_ptr<QMMediaPlayRequest> playRequest_;
    std::shared_ptr<QMMediaPlayer> mediaPlayer_;
    std::shared_ptr<QMMediaStreamSchedulingMetadataFetcher> metadataFetcher_;
    std::shared_ptr<QMMediaPlayerItem> currentStreamItem_;
    std::shared_ptr<QMMediaPlayerView> displayView_;
    std::optional<long> lastErrorIdentifier_;
    bool isShouldDelayToPlay_ = false;
    bool invalidate_ = false;
    bool isManMadePause_ = false;
    bool isFullScreenController_ = false;
    bool needsChatroomSwitch_ = false;
};
