#pragma once
#include <memory>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerState.h"
#include "platform/net/NetError.h"

class QMMediaPlayer;
class QMMediaPlayerItem;

// What the player tells its page. Every callback is optional: a delegate
// answers respondsTo() with false for the ones it leaves out, and a state
// that only such a callback would report is then not stored either.
class QMMediaPlayerDelegate {
public:
    enum class Callback {
        WillPlayMediaItem,
        DidVideoPlayToEnd,
        DidChangeState,
        DidBecomeInvalid,
        DidArriveProgressTime,
        DidArriveTimeShiftIntervalTime,
        DidChangeOutputVolume,
        DidChangeAirPlayState,
    };

    virtual ~QMMediaPlayerDelegate() = default;
    virtual bool respondsTo(Callback) const { return true; }

    // The item became ready to play; on the processing queue.
    virtual void willPlayMediaItem(QMMediaPlayer&, const std::shared_ptr<QMMediaPlayerItem>&) {}
    // On the thread of the end notification (the main loop).
    virtual void didVideoPlayToEnd(QMMediaPlayer&, const std::shared_ptr<QMMediaPlayerItem>&) {}
    virtual void didChangeStateFrom(QMMediaPlayer&, QMMediaPlayerState from, QMMediaPlayerState to) {}
    // Item and player failures on the processing queue; engine errors and
    // load failures on the loading thread.
    virtual void didBecomeInvalidWithError(QMMediaPlayer&, const net::Error&) {}
    // Every 0.5 s on the main loop: position in seconds (-1 when not known)
    // and the end of the loaded range.
    virtual void didArriveProgressTime(QMMediaPlayer&, double position, double availableTime) {}
    // Every 0.5 s on the main loop: seconds since the live start.
    virtual void didArriveTimeShiftIntervalTime(QMMediaPlayer&, double seconds) {}
    virtual void didChangeOutputVolume(QMMediaPlayer&, float volume) {}
    // 1 when external playback ended, 0 when it began; on the processing queue.
    virtual void didChangeAirPlayState(QMMediaPlayer&, int state) {}
};
