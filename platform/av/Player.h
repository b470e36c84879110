#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/av/MediaError.h"
#include "platform/av/MediaTime.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/KeyValueObservable.h"
#include "platform/foundation/RunLoop.h"

namespace av {

// Plays one PlayerItem at a time on the main run loop's clock (real time in
// the application, the virtual clock in tests): time moves at the rate while
// media is read ahead, stands while the item stalls, and stops at the end.
// Observable keys: "rate", "currentItem" (and paths under it such as
// "currentItem.tracks"), "externalPlaybackActive", "error". Use from the
// main thread only.
class Player : public foundation::KeyValueObservable, public std::enable_shared_from_this<Player> {
public:
    using TimeObserver = std::function<void(MediaTime)>;
    using SeekCompletion = std::function<void(bool finished)>;
    using ObserverToken = uint64_t;

    static std::shared_ptr<Player> create(std::shared_ptr<PlayerItem> item = nullptr);
    ~Player() override;

    std::shared_ptr<PlayerItem> currentItem() const { return item_; }
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);

    double rate() const { return rate_; }
    void setRate(double rate);
    void play() { setRate(1); }
    void pause() { setRate(0); }

    MediaTime currentTime() const;
    // Seeks are always exact: the tolerances are accepted and not needed.
    // The completion runs on the main loop: true once the item shows the
    // target, false when a newer seek or a new item replaced it.
    void seekToTime(MediaTime time, SeekCompletion completion = nullptr);
    void seekToTime(MediaTime time, MediaTime toleranceBefore, MediaTime toleranceAfter, SeekCompletion completion);

    // Calls the observer on the main loop every interval of the clock while
    // the rate is not 0, with the current time.
    ObserverToken addPeriodicTimeObserver(MediaTime interval, TimeObserver observer);
    void removeTimeObserver(ObserverToken token);

    // Video shown on an external screen; tests switch it.
    bool externalPlaybackActive() const { return externalPlaybackActive_; }
    void setExternalPlaybackActive(bool active);
    // A failure of the player itself (not of its item); tests may raise one.
    const std::optional<MediaError>& error() const { return error_; }
    void setError(const MediaError& error);

    std::any valueForKey(const std::string& key) const override;

private:
    struct PeriodicObserver {
        double interval;
        TimeObserver observer;
        foundation::RunLoop::TimerId timer = 0;
    };
    Player() = default;
    void startClock();
    void stopClock();
    void armObserver(ObserverToken token, PeriodicObserver& entry);
    void itemReachedEnd();

    std::shared_ptr<PlayerItem> item_;
    double rate_ = 0;
    bool externalPlaybackActive_ = false;
    std::optional<MediaError> error_;
    foundation::RunLoop::TimerId tick_ = 0;
    std::map<ObserverToken, PeriodicObserver> observers_;
    ObserverToken nextToken_ = 1;
};

}  // namespace av
