#pragma once
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamType.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaViewControllerDelegate.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/player/PlayerPageTestSupport.h"
#include "tests/player/PlayerTestSupport.h"

class QMMediaPlayRequest;

namespace playertest {

// The embedding page as the player page sees it: every callback it gets,
// in order, as short texts ("playOrPause 1", "willDismiss", ...).
class PageHostRecorder : public QMMediaViewControllerDelegate {
public:
    bool respondsTo(Callback callback) const override { return !leftOut.count(callback); }
    void mediaPlayerViewControllerPlaybackControlsWillAppear(QMMediaPlayerViewController&) override;
    void mediaPlayerViewControllerPlaybackControlsDidDisappear(QMMediaPlayerViewController&) override;
    void mediaPlayerViewControllerWillDismiss(QMMediaPlayerViewController&) override;
    void mediaPlayerViewControllerDidChangePlayerItem(QMMediaPlayerViewController&,
                                                      const std::shared_ptr<QMMediaPlayRequest>& request) override;
    void mediaPlayerViewControllerDidClickOnShareButton(QMMediaPlayerViewController&,
                                                        const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void mediaPlayerViewControllerVideoDidPlayToEnd(QMMediaPlayerViewController&,
                                                    const std::shared_ptr<QMMediaPlayerItem>& item) override;
    void mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController&, bool play) override;
    void mediaPlayerViewControllerDidClickOnRetryButton(QMMediaPlayerViewController&) override;
    void mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController&, bool fullScreen) override;
    void mediaPlayerViewControllerDidChangeChatRoomState(QMMediaPlayerViewController&, bool active) override;
    void mediaPlayerViewControllerUserDidSendMessage(QMMediaPlayerViewController&, const std::string& text) override;
    bool mediaPlayerViewControllerDidUserLogin(QMMediaPlayerViewController&, unsigned loginType,
                                               const std::function<void()>& complete) override;

    std::vector<std::string> takeCalls();
    std::set<Callback> leftOut;
    bool signedIn = true;

private:
    void record(std::string call);
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A registered kit, the demo service as every host, a virtual clock and an
// HD player page with a recording host.
class PageReactionsTest : public RegisteredKitTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the page anew in the style, its view loaded.
    void makePage(int style);
    // Starts a request whose stream information the service holds back, so
    // the page has its player object and nothing else moves; the test then
    // plays the player object's part.
    void startWaiting(QMMediaStreamType type = QMMediaStreamTypeVOD);
    // Runs what is due on the main loop now.
    static void settle();
    // A current item of the kind, as a quality switch would install it; a
    // live one began an hour ago.
    void useItem(QMMediaStreamType type);
    // The player object reports a state change, as it would.
    void report(QMMediaPlayerState from, QMMediaPlayerState to);

    appstest::DemoServiceProcess demo;
    std::shared_ptr<PageHostRecorder> host = std::make_shared<PageHostRecorder>();
    std::shared_ptr<playerpagetest::EventIdentifierRecorder> analytics =
        std::make_shared<playerpagetest::EventIdentifierRecorder>();
    std::shared_ptr<QMMediaPlayerViewController> page;
};

}  // namespace playertest
