#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamType.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaViewControllerDelegate.h"
#include "analytics/KJAnalyticsProvider.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/player/PlayerTestSupport.h"

class QMMediaPlayRequest;

namespace playerpagetest {

// The analytics events' identifiers in the order the registry handed them over.
class EventIdentifierRecorder : public KJAnalyticsProvider {
public:
    void startupWithConfiguration(const std::shared_ptr<KJAnalyticsConfiguration>&) override {}
    void submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) override;
    void didEnterPage(const std::string&) override {}
    void didLeavePage(const std::string&) override {}
    std::vector<std::string> identifiers() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> identifiers_;
};

// What the player page told its host, one line per callback ("fullScreen 1").
class RecordingHost : public QMMediaViewControllerDelegate {
public:
    void mediaPlayerViewControllerPlaybackControlsWillAppear(QMMediaPlayerViewController&) override;
    void mediaPlayerViewControllerPlaybackControlsDidDisappear(QMMediaPlayerViewController&) override;
    void mediaPlayerViewControllerDidChangeAirPlayState(QMMediaPlayerViewController&, long state) override;
    void mediaPlayerViewControllerDidSelectFullScreenMode(QMMediaPlayerViewController&, bool fullScreen) override;
    void mediaPlayerViewControllerDidBecomeErrorStare(QMMediaPlayerViewController&) override;
    std::vector<std::string> calls;
};

// A player page over the demo service and the engine, on the virtual clock.
class PlayerPageTest : public playertest::RegisteredKitTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A page of the style with the host as its delegate, its view loaded.
    std::shared_ptr<QMMediaPlayerViewController> makePage(int style = 1);
    static std::shared_ptr<QMMediaPlayRequest> request(const std::string& identifier, QMMediaStreamType type);
    // Requests the demo service logged whose line holds the text.
    size_t served(const std::string& text) const;
    std::string engineLog() const;
    size_t engineLogCount(const std::string& text) const;
    // Waits (the main loop running) until the page's player has an item.
    bool waitForItem(const QMMediaPlayerViewController& page, double seconds = 30) const;
    // Starts the request, and starts it again (as the error view's retry
    // would) while the engine turns a start away as it swaps its one stream.
    bool startUntilItem(QMMediaPlayerViewController& page, const std::shared_ptr<QMMediaPlayRequest>& request) const;
    // The page's player item's address, or "".
    static std::string itemURL(const QMMediaPlayerViewController& page);

    appstest::DemoServiceProcess demo;
    std::shared_ptr<EventIdentifierRecorder> events = std::make_shared<EventIdentifierRecorder>();
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::vector<std::shared_ptr<QMMediaPlayerViewController>> pages;
};

}  // namespace playerpagetest
