#pragma once
#include <functional>
#include <string>

class QMMediaPlayerViewController;

// What the player page tells the page that embeds it; every callback is
// optional.
class QMMediaViewControllerDelegate {
public:
    virtual ~QMMediaViewControllerDelegate() = default;

    virtual void mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController&, bool fullScreen) {}
    virtual void mediaPlayerViewControllerDidClickOnShareButton(QMMediaPlayerViewController&) {}
    virtual void mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController&, bool play) {}
    // 0: the picture goes to an AirPlay device; 1: it plays here, through the engine.
    virtual void mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController&, long state) {}
    // The bullet-comment switch was turned on or off.
    virtual void mediaPlayerViewControllerDidChangeChatRoomState(QMMediaPlayerViewController&, bool active) {}
    virtual void mediaPlayerViewControllerUserDidSendMessage(QMMediaPlayerViewController&, const std::string& text) {}
    // The player needs a signed-in user; returns whether one is. complete is
    // called by the host once a login of this type has succeeded.
    virtual bool mediaPlayerViewControllerDidUserLogin(QMMediaPlayerViewController&, unsigned loginType,
                                                       const std::function<void()>& complete) {
        return true;
    }
};
