#include "tests/player/PlayerPageTestSupport.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"
#include "platform/av/AudioSession.h"
#include "platform/av/CallCenter.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/Application.h"

namespace playerpagetest {

void EventIdentifierRecorder::submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) {
    std::lock_guard lock(mutex_);
    identifiers_.push_back(event->identifier);
}

std::vector<std::string> EventIdentifierRecorder::identifiers() const {
    std::lock_guard lock(mutex_);
    return identifiers_;
}

void RecordingHost::mediaPlayerViewControllerPlaybackControlsWillAppear(QMMediaPlayerViewController&) {
    calls.push_back("willAppear");
}

void RecordingHost::mediaPlayerViewControllerPlaybackControlsDidDisappear(QMMediaPlayerViewController&) {
    calls.push_back("didDisappear");
}

void RecordingHost::mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController&, long state) {
    calls.push_back("airPlay " + std::to_string(state));
}

void RecordingHost::mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController&, bool fullScreen) {
    calls.push_back("fullScreen " + std::to_string(fullScreen));
}

void RecordingHost::mediaPlayerViewControllerDidBecomeErrorStare(QMMediaPlayerViewController&) {
    calls.push_back("errorStare");
}

void PlayerPageTest::SetUp() {
    RegisteredKitTest::SetUp();
    foundation::Clock::useVirtual();
    foundation::RunLoop::main().resetForTesting();
    ASSERT_TRUE(demo.started());
    net::ServiceHosts::shared().setBase(demo.baseUrl());
    ASSERT_TRUE(KJAnalytics::registerProvider(events));
}

void PlayerPageTest::TearDown() {
    for (auto& page : pages) page->stop();
    pages.clear();
    foundation::DispatchQueue::drainForTesting();
    foundation::RunLoop::main().resetForTesting();
    foundation::Clock::useReal();
    net::Reachability::setSimulatedStatus(std::nullopt);
    av::AudioSession::sharedInstance().resetForTesting();
    ui::Application::shared().setIdleTimerDisabled(false);
    RegisteredKitTest::TearDown();
}

std::shared_ptr<QMMediaPlayerViewController> PlayerPageTest::makePage(int style) {
    auto page = std::make_shared<QMMediaPlayerViewController>(style, host);
    // The engine fetches each slice before it answers; a busy machine may keep a read waiting.
    av::LoadOptions options;
    options.openTimeout = options.readTimeout = 60;
    page->setLoadOptions(options);
    page->loadViewIfNeeded();
    pages.push_back(page);
    return page;
}

std::shared_ptr<QMMediaPlayRequest> PlayerPageTest::request(const std::string& identifier, QMMediaStreamType type) {
    return QMMediaPlayRequest::playRequestWithIdentifier(identifier, type, "决赛", "");
}

size_t PlayerPageTest::served(const std::string& text) const {
    const std::string log = testsupport::readFile(demo.requestLog());
    size_t count = 0;
    for (size_t at = 0, end; at < log.size(); at = end + 1) {
        end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        count += log.substr(at, end - at).find(text) != std::string::npos;
    }
    return count;
}

std::string PlayerPageTest::engineLog() const {
    return testsupport::readFile(configuration->logMessageFileDirectoryPath + "rvn-service.log");
}

size_t PlayerPageTest::engineLogCount(const std::string& text) const {
    const std::string log = engineLog();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

bool PlayerPageTest::waitForItem(const QMMediaPlayerViewController& page, double seconds) const {
    return testsupport::runMainUntil([&] { return !itemURL(page).empty(); }, seconds);
}

bool PlayerPageTest::startUntilItem(QMMediaPlayerViewController& page,
                                    const std::shared_ptr<QMMediaPlayRequest>& request) const {
    for (int attempt = 0; attempt < 3; ++attempt) {
        page.startToPlay(request);
        foundation::RunLoop::main().advance(QMMediaPlayerViewController::kStartDelay);
        if (waitForItem(page, 10)) return true;
    }
    return false;
}

std::string PlayerPageTest::itemURL(const QMMediaPlayerViewController& page) {
    auto player = page.mediaPlayer();
    auto item = player ? player->currentPlayerItem() : nullptr;
    return item ? item->url() : "";
}

}  // namespace playerpagetest
