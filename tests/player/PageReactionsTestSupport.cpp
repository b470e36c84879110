#include "tests/player/PageReactionsTestSupport.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "analytics/KJAnalytics.h"
#include "platform/av/AudioSession.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/Screen.h"
#include "tests/player/QMMediaPlayerItemTestAccess.h"

namespace playertest {

void PageHostRecorder::record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> PageHostRecorder::takeCalls() {
    std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
}

void PageHostRecorder::mediaPlayerViewControllerPlaybackControlsWillAppear(QMMediaPlayerViewController&) {
    record("controlsWillAppear");
}
void PageHostRecorder::mediaPlayerViewControllerPlaybackControlsDidDisappear(QMMediaPlayerViewController&) {
    record("controlsDidDisappear");
}
void PageHostRecorder::mediaPlayerViewControllerWillDismiss(QMMediaPlayerViewController&) { record("willDismiss"); }
void PageHostRecorder::mediaPlayerViewControllerDidChangePlayerItem(
    QMMediaPlayerViewController&, const std::shared_ptr<QMMediaPlayRequest>& request) {
    record("changeItem " + (request ? request->identifier : std::string("-")));
}
void PageHostRecorder::mediaPlayerViewControllerDidClickOnShareButton(QMMediaPlayerViewController&,
                                                                      const std::shared_ptr<QMMediaPlayerItem>&) {
    record("share");
}
void PageHostRecorder::mediaPlayerViewControllerVideoDidPlayToEnd(QMMediaPlayerViewController&,
                                                                  const std::shared_ptr<QMMediaPlayerItem>&) {
    record("end");
}
void PageHostRecorder::mediaPlayerViewControllerUserDidClickOnPlayOrPauseButton(QMMediaPlayerViewController&,
                                                                                bool play) {
    record(play ? "playOrPause 1" : "playOrPause 0");
}
void PageHostRecorder::mediaPlayerViewControllerDidClickOnRetryButton(QMMediaPlayerViewController&) { record("retry"); }
void PageHostRecorder::mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController&, bool fullScreen) {
    record(fullScreen ? "fullScreen 1" : "fullScreen 0");
}
void PageHostRecorder::mediaPlayerViewControllerDidChangeChatRoomState(QMMediaPlayerViewController&, bool active) {
    record(active ? "chatRoom 1" : "chatRoom 0");
}
void PageHostRecorder::mediaPlayerViewControllerUserDidSendMessage(QMMediaPlayerViewController&,
                                                                   const std::string& text) {
    record("send " + text);
}
bool PageHostRecorder::mediaPlayerViewControllerDidUserLogin(QMMediaPlayerViewController&, unsigned loginType,
                                                             const std::function<void()>&) {
    record("login " + std::to_string(loginType));
    return signedIn;
}

void PageReactionsTest::SetUp() {
    RegisteredKitTest::SetUp();
    foundation::Clock::useVirtual();
    foundation::RunLoop::main().resetForTesting();
    ASSERT_TRUE(demo.started());
    net::ServiceHosts::shared().setBase(demo.baseUrl());
    ASSERT_TRUE(KJAnalytics::registerProvider(analytics));
    makePage(QMMediaPlayerViewController::kAppearenceStyleHD);
}

void PageReactionsTest::TearDown() {
    if (page) page->stop();
    page.reset();
    foundation::DispatchQueue::drainForTesting();
    foundation::RunLoop::main().resetForTesting();
    net::Reachability::setSimulatedStatus(std::nullopt);
    av::AudioSession::sharedInstance().resetForTesting();
    ui::Screen::main().resetForTesting();
    foundation::Clock::useReal();
    RegisteredKitTest::TearDown();
}

void PageReactionsTest::makePage(int style) {
    if (page) page->stop();
    page = std::make_shared<QMMediaPlayerViewController>(style, host);
    page->loadViewIfNeeded();
    settle();
}

void PageReactionsTest::startWaiting(QMMediaStreamType type) {
    page->startToPlay(QMMediaPlayRequest::playRequestWithIdentifier("late", type, "等待中的节目", ""));
    foundation::RunLoop::main().advance(QMMediaPlayerViewController::kStartDelay);
    ASSERT_TRUE(page->mediaPlayer());
}

void PageReactionsTest::settle() { foundation::RunLoop::main().poll(); }

void PageReactionsTest::useItem(QMMediaStreamType type) {
    auto item =
        std::make_shared<QMMediaPlayerItem>("late", type, type == QMMediaStreamTypeVOD ? "mp4_800" : "flv_1000");
    item->setPreferredSchedulingStreamURL(demo.baseUrl() + "/cdn/gslb/live/demo-live?quality=1000");
    if (type == QMMediaStreamTypeLive)
        Edit(*item).resource.liveStartTime = foundation::Date{foundation::Date::now().secondsSince1970 - 3600};
    page->switchToStreamItem(item);
    settle();
}

void PageReactionsTest::report(QMMediaPlayerState from, QMMediaPlayerState to) {
    page->didChangeStateFrom(*page->mediaPlayer(), from, to);
    settle();
}

}  // namespace playertest
