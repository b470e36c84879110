#pragma once
#include <functional>
#include <memory>
#include <string>

class QMMediaPlayRequest;
class QMMediaPlayerItem;
class QMMediaPlayerViewController;

// What the player page tells the page that embeds it. Every callback is
// optional: a delegate answers respondsTo() with false for the ones it leaves
// out, and the page then sends nothing for them. Callbacks come on the main
// thread, except the end of a video, which comes on the thread the player
// object reported it on.
class QMMediaViewControllerDelegate {
public:
    enum class Callback {
        PlaybackControlsWillAppear,
        PlaybackControlsDidDisappear,
        WillDismiss,
        DidChangePlayerItem,
        DidClickOnShareButton,
        VideoDidPlayToEnd,
        DidChangeAirPlayState,
        UserDidClickOnPlayOrPauseButton,
        DidClickOnRetryButton,
        DidSelectFullScreenMode,
        DidChangeChatRoomState,
        UserDidSendMessage,
        DidUserLogin,
        DidBecomeErrorStare,
    };

    virtual ~QMMediaViewControllerDelegate() = default;
    virtual bool respondsTo(Callback) const { return true; }

    // The panels are about to show, or were hidden, in full screen.
    virtual void mediaPlayerViewControllerPlaybackControlsWillAppear(QMMediaPlayerViewController&) {}
    virtual void mediaPlayerViewControllerPlaybackControlsDidDisappear(QMMediaPlayerViewController&) {}
    // The back button was tapped outside full screen: the host closes the player.
    virtual void mediaPlayerViewControllerWillDismiss(QMMediaPlayerViewController&) {}
    // The user picked another episode; the page already plays it.
    virtual void mediaPlayerViewControllerDidChangePlayerItem(QMMediaPlayerViewController&,
                                                              const std::shared_ptr<QMMediaPlayRequest>& request) {}
    virtual void mediaPlayerViewControllerDidClickOnShareButton(QMMediaPlayerViewController&,
                                                                const std::shared_ptr<QMMediaPlayerItem>& item) {}
    virtual void mediaPlayerViewControllerVideoDidPlayToEnd(QMMediaPlayerViewController&,
                                                            const std::shared_ptr<QMMediaPlayerItem>& item) {}
    // 0: the picture goes to an AirPlay device; 1: it plays here, through the engine.
    virtual void mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController&, long state) {}
    // true when the player started playing, false when it paused.
    virtual void mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController&, bool play) {}
    // Retry on the error view of a page that has no play request.
    virtual void mediaPlayerViewControllerDidClickOnRetryButton(QMMediaPlayerViewController&) {}
    // The user asked for full screen (true) or to leave it (false).
    virtual void mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController&, bool fullScreen) {}
    // The bullet-comment switch was turned on or off.
    virtual void mediaPlayerViewControllerDidChangeChatRoomState(QMMediaPlayerViewController&, bool active) {}
    virtual void mediaPlayerViewControllerUserDidSendMessage(QMMediaPlayerViewController&, const std::string& text) {}
    // The player needs a signed-in user; returns whether one is. complete is
    // called by the host once a login of this type has succeeded.
    virtual bool mediaPlayerViewControllerDidUserLogin(QMMediaPlayerViewController&, unsigned loginType,
                                                       const std::function<void()>& complete) {
        return true;
    }
    // The error view shows that the video is offline or does not exist.
    virtual void mediaPlayerViewControllerDidBecomeErrorStare(QMMediaPlayerViewController&) {}
};
